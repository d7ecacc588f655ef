/*
 * Walks the user through new recovery words in three modal steps: a warning, the words as numbered
 * chips, then three of them typed back. The phrase comes from crypto as one blank-separated text
 * and is split into words for display and checking. Each step awaits its dialog and stops with no
 * value when the user declines or the position widget was destroyed meanwhile. Only a correct
 * answer hands the phrase to the caller; every other ending drops it.
 */
#include "features/auth/confirm_words.h"

#include "core/common/lifetime_guard.h"
#include "core/security/vault_crypto.h"
#include "shared/ui/ask_text.h"
#include "shared/ui/confirm.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/message.h"
#include "shared/ui/modal.h"
#include "shared/ui/tr.h"
#include "shared/ui/wrap_layout.h"

#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pw {

namespace {

// The words as numbered chips in reading order; true when the user says they wrote them down.
QCoro::Task<bool> showWords(QWidget* position, QStringList words)
{
    const ui::DialogFrame frame = ui::dialogFrame(position, QStringLiteral("wordsDialog"),
        ui::tr(position, "Schreibe diese 24 Wörter auf", "Write down these 24 words"),
        ui::tr(position, "Ich habe sie notiert", "I wrote them down"));
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("wordChips"));
    // The flow lays chips into rows that wrap, 8 pixels apart; chip i reads i + 1, so words[0]
    // shows as "1. …".
    auto* flow = new ui::WrapLayout(chips, 8);
    for (int i = 0; i < words.size(); ++i) {
        auto* chip = new QLabel(QString::number(i + 1) + QStringLiteral(". ") + words[i]);
        chip->setProperty("role", "chip");
        // Chips are labels that cannot be selected or copied as text.
        chip->setTextInteractionFlags(Qt::NoTextInteraction);
        flow->addWidget(chip);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(chips);
    // The fixed width of 440 matches the width passed to heightForWidth below, so the measured
    // height fits the real layout.
    scroll->setFixedWidth(440);
    frame.body->addWidget(scroll);
    // Measured once styled inside the dialog: all words in view, scrolling only on a short screen.
    for (QLabel* chip : chips->findChildren<QLabel*>())
        chip->ensurePolished();
    // Example: chips needing 310 pixels at width 440 give a height of 314, all in view; chips
    // needing 520 give 400 and the rest scrolls.
    scroll->setMinimumHeight(std::min(flow->heightForWidth(440) + 4, 400));
    const int code = co_await ui::showModal(frame.dialog);
    co_return code == QDialog::Accepted;
}

} // namespace

QCoro::Task<std::optional<SecretBytes>> confirmWords(QWidget* position, const VaultCrypto& crypto)
{
    // The guard is checked after every awaited dialog, since position may be destroyed while one
    // is open.
    const LifetimeGuard screen(position);
    // The phrase stays in SecretBytes and is moved out only on a match; words is a QString copy
    // used for the chips and the comparison.
    SecretBytes phrase = crypto.recoveryWords();
    const QStringList words
        = QString::fromUtf8(phrase.text().data(), static_cast<qsizetype>(phrase.size())).split(QLatin1Char(' '));
    const QString warningTitle = ui::tr(position, "Wiederherstellungsschlüssel", "Recovery key");
    const QString warning = ui::tr(position,
        "Wenn du alle freigegebenen Geräte und diese Wörter verlierst, kannst du deine Listen nicht "
        "wiederherstellen.",
        "If you lose all authorized devices and these words, you cannot recover your lists.");
    const QString show = ui::tr(position, "Wörter anzeigen", "Show words");
    const bool warned = co_await ui::confirm(position, warningTitle, warning, show);
    // Declining the warning, or losing the screen meanwhile, ends the whole flow with no value.
    if (!warned || !screen.alive())
        co_return std::nullopt;
    const bool written = co_await showWords(position, words);
    if (!written || !screen.alive())
        co_return std::nullopt;
    ui::AskTextOptions options;
    options.secret = true;
    const QString askTitle = ui::tr(position, "Bestätige die Wörter 5, 12 und 22", "Confirm words 5, 12 and 22");
    const QString askLabel
        = ui::tr(position, "Drei Wörter, durch Leerzeichen getrennt", "Three words separated by spaces");
    const std::optional<QString> answer = co_await ui::askText(position, askTitle, askLabel, options);
    if (!answer || !screen.alive())
        co_return std::nullopt;
    // Static, so the pattern is compiled once and reused on every call.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Example: "  Apple\tBANANA  cherry " becomes "apple banana cherry"; only the typed answer is
    // lowered, the stored words are compared as they are.
    const QString typed = answer->toLower().split(blanks, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    // Indexes are zero-based: words[4], words[11] and words[21] are words 5, 12 and 22 as numbered
    // on the chips.
    if (typed == words[4] + QLatin1Char(' ') + words[11] + QLatin1Char(' ') + words[21])
        co_return std::move(phrase);
    // A mismatch drops the phrase; a new call asks crypto for recovery words again.
    ui::message(position,
        ui::tr(position, "Die Wörter stimmen nicht überein. Starte die Einrichtung erneut.",
            "The words do not match. Start setup again."));
    co_return std::nullopt;
}

} // namespace pw
