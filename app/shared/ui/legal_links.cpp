/*
 * Builds the two legal links of the product website as buttons, either as stacked list rows or as
 * plain themed buttons in a wrapping row. Each button opens its page through runAction and
 * openWeb, so a failure becomes the action's failure message. Labels are not fixed at
 * construction: setTexts finds each button again by its objectName and sets the German or English
 * text, both right after construction and on every locale change.
 */
#include "shared/ui/legal_links.h"

#include "core/config/build_settings.h"
#include "shared/ui/list_row.h"
#include "shared/ui/open_web.h"
#include "shared/ui/run_action.h"
#include "shared/ui/themed_icon.h"
#include "shared/ui/tr.h"
#include "shared/ui/wrap_layout.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace pw::ui {

namespace {

// objectName identifies the button to setTexts; icon is a symbol name; path is appended to the
// website host.
struct Link {
    const char* objectName;
    const char* german;
    const char* english;
    const char* path;
    const char* icon;
};

constexpr Link links[] = {
    {"legalNotice", "Impressum", "Legal notice", "/impressum", "info"},
    {"privacyPolicy", "Datenschutzerklärung", "Privacy policy", "/datenschutz", "privacy_tip"},
};

QString address(const Link& link)
{
    return QStringLiteral("https://" PEMBERWICK_WEBSITE_HOST) + QLatin1String(link.path);
}

} // namespace

LegalLinks::LegalLinks(LinkLauncher& launcher, bool tiles, QMargins padding, QWidget* parent) : QWidget(parent)
{
    QLayout* layout = nullptr;
    // Tiles stack edge to edge with no spacing, so each ListRow's own padding sets the gaps;
    // otherwise the wrap layout keeps 8 between buttons.
    if (tiles) {
        layout = new QVBoxLayout(this);
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
    } else {
        layout = new WrapLayout(this, 8);
    }
    for (const Link& link : links) {
        QPushButton* button = nullptr;
        if (tiles) {
            button = new ListRow(QLatin1String(link.icon), QString(), padding, this);
        } else {
            button = new QPushButton(this);
            setThemedIcon(button, QLatin1String(link.icon), &ThemeColors::primary);
        }
        button->setObjectName(QLatin1String(link.objectName));
        const QString target = address(link);
        // target is captured by value because it is local to this loop pass; launcher is captured
        // by reference and must outlive this widget.
        connect(button, &QPushButton::clicked, this, [this, &launcher, target] {
            auto open = [&launcher, target]() -> QCoro::Task<> { co_await openWeb(launcher, target); };
            runAction(this, open);
        });
        layout->addWidget(button);
    }
    // Runs after every button exists, because setTexts finds them by objectName.
    setTexts();
}

void LegalLinks::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        setTexts();
    QWidget::changeEvent(event);
}

// Texts follow the locale in force, also when the piece is built before it joins its screen.
void LegalLinks::setTexts()
{
    for (const Link& link : links) {
        const QString text = ui::tr(this, link.german, link.english);
        // ListRow is tried first because it is also a QPushButton, and its text belongs in its own
        // label, not the button's text.
        if (auto* row = findChild<ListRow*>(QLatin1String(link.objectName)))
            row->setLabel(text);
        else if (auto* button = findChild<QPushButton*>(QLatin1String(link.objectName)))
            button->setText(text);
    }
}

} // namespace pw::ui
