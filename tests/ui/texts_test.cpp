// Texts built from counts and quoted names, in both languages.
#include "shared/ui/quoted.h"
#include "shared/ui/tr_count.h"

#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

TEST(Texts, CountsTakeTheSingularForExactlyOneAndNamesTheQuotesOfTheLanguage)
{
    struct Case {
        QLocale::Language language;
        long long count;
        const char* text;
    };
    // English and German both use the plural for 0, and the singular only for 1.
    const Case cases[] = {
        {QLocale::English, 0, "Review 0 changes"},   {QLocale::English, 1, "Review 1 change"},
        {QLocale::English, 2, "Review 2 changes"},   {QLocale::German, 0, "0 Änderungen prüfen"},
        {QLocale::German, 1, "1 Änderung prüfen"},   {QLocale::German, 2, "2 Änderungen prüfen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QWidget position;
        position.setLocale(QLocale(c.language));
        // The arguments are German singular, German plural, English singular, English plural; the
        // widget's language picks the pair, the count picks the form, and %1 takes the number.
        EXPECT_EQ(pw::ui::trCount(&position, c.count, "%1 Änderung prüfen", "%1 Änderungen prüfen", "Review %1 change",
                                  "Review %1 changes"),
                  QString::fromUtf8(c.text));
    }
    QWidget german;
    german.setLocale(QLocale(QLocale::German));
    QWidget english;
    english.setLocale(QLocale(QLocale::English));
    // German opens with a low quotation mark and closes with a high one, while English uses curly
    // double quotes on both sides.
    EXPECT_EQ(pw::ui::quoted(&german, QStringLiteral("Milch")), QStringLiteral("„Milch“"));
    EXPECT_EQ(pw::ui::quoted(&english, QStringLiteral("Milk")), QStringLiteral("“Milk”"));
}
