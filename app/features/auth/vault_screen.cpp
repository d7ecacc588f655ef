/*
 * Builds the page that unlocks the vault on this device: a new account creates and confirms 24
 * recovery words, an existing one pairs with an unlocked device or recovers from typed words, and
 * both can sign out. Every button action goes through _perform, which refuses while another
 * action, an approval check or completion is under way; _performed clears busy_ afterwards.
 * Pairing requests a code, shows it as QR and text, and a single-shot timer polls claim until
 * approval, expiry or a final failure. _refresh derives button states and the visible pairing
 * panel from busy_, checking_ and pairingCode_.
 */
#include "features/auth/vault_screen.h"

#include "core/account/account.h"
#include "core/backend/auth_client.h"
#include "core/common/clock.h"
#include "core/common/errors.h"
#include "core/common/lifetime_guard.h"
#include "features/auth/confirm_words.h"
#include "features/auth/pairing_qr.h"
#include "platform/clipboard.h"
#include "shared/ui/account_frame.h"
#include "shared/ui/failure_message.h"
#include "shared/ui/centred_row.h"
#include "shared/ui/expander.h"
#include "shared/ui/message.h"
#include "shared/ui/problem.h"
#include "shared/ui/run_action.h"
#include "shared/ui/themed_icon.h"
#include "shared/ui/tr.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pw {

namespace {

// A wrapping label forced to plain text, so characters in a sentence are never read as markup; the
// object name is set only when one is given.
QLabel* line(const QString& text, const char* name = nullptr)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

// Buttons are not auto-default, so pressing Enter in a field on this page does not trigger them;
// the optional role goes into the "role" property.
QPushButton* button(const QString& text, const char* name, const char* role = nullptr)
{
    auto* made = new QPushButton(text);
    made->setObjectName(QLatin1String(name));
    made->setAutoDefault(false);
    if (role)
        made->setProperty("role", role);
    return made;
}

// Stacks the widgets vertically in a margin-free box with the given spacing; the layout reparents
// each child into the box.
QWidget* column(const QList<QWidget*>& children, int spacing)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children)
        layout->addWidget(child);
    return box;
}

} // namespace

// Builds only the widgets of the mode chosen by isNew: createWords_ for a new vault, otherwise
// status_, pair_, idle_, waiting_, restart_, codeText_, words_ and recover_. _refresh, _setStatus
// and _revealWords test these pointers before using them.
VaultScreen::VaultScreen(std::shared_ptr<Account> account, bool isNew, std::function<void()> onDone, AuthClient* auth,
    Clipboard& clipboard, const Clock& clock, QWidget* parent)
    : QWidget(parent), account_(std::move(account)), isNew_(isNew), onDone_(std::move(onDone)), auth_(auth),
      clipboard_(clipboard), clock_(clock)
{
    setObjectName(QStringLiteral("vaultScreen"));
    // Single-shot: each check arms the next one only after its claim has finished, so two claims
    // never run at once.
    approvalTimer_.setSingleShot(true);
    connect(&approvalTimer_, &QTimer::timeout, this, &VaultScreen::checkApproval);

    QList<QWidget*> children;
    auto* intro = line(ui::tr(parent,
        "Die Verschlüsselung schützt deine Listen. Bewahre die 24 Wörter getrennt von deinen "
        "Geräten auf.",
        "Encryption protects your lists. Keep the 24 words somewhere separate from your devices."));
    intro->setProperty("role", "muted");
    children << intro;

    if (isNew_) {
        createWords_ = button(ui::tr(parent, "24 Wörter erstellen", "Create 24 words"), "createWords", "filled");
        ui::setThemedIcon(createWords_, QStringLiteral("key"), &ui::ThemeColors::onPrimary);
        connect(createWords_, &QPushButton::clicked, this, [this] {
            // The account is captured as a shared pointer, so the task can keep using it after the
            // screen is gone; onDone_ runs only while the screen still exists.
            _perform([this, account = account_]() -> QCoro::Task<> {
                const LifetimeGuard screen(this);
                std::optional<SecretBytes> words = co_await confirmWords(this, account->crypto());
                // When the user stops or mistypes, confirmWords completes empty and nothing is
                // initialised; pressing again starts over.
                if (!words)
                    co_return;
                co_await account->initialize(std::move(*words));
                if (screen.alive())
                    onDone_();
            });
        });
        children << createWords_;
    } else {
        status_ = line(QString(), "status");
        // Hidden until _setStatus gets a non-empty sentence.
        status_->hide();
        children << status_;

        pair_ = button(ui::tr(parent, "Mit anderem Gerät koppeln", "Pair with another device"), "pair", "filled");
        ui::setThemedIcon(pair_, QStringLiteral("qr_code_2"), &ui::ThemeColors::onPrimary);
        connect(pair_, &QPushButton::clicked, this, &VaultScreen::_startPairing);
        idle_ = column({ line(ui::tr(parent,
                             "Hast du Pemberwick auf einem anderen Gerät bereits freigeschaltet? Halte dieses "
                             "Gerät zum Koppeln bereit.",
                             "Is Pemberwick already unlocked on another device? Have it ready to pair.")),
                           pair_ },
            14);
        children << idle_;

        // qrSlot_ holds the current pairing QR; _showCode empties it before adding the new one.
        auto* qr = new QWidget;
        qrSlot_ = new QVBoxLayout(qr);
        qrSlot_->setContentsMargins(0, 0, 0, 0);
        auto* manual = new ui::Expander(
            QStringLiteral("manualTransfer"), ui::tr(parent, "Code manuell übertragen", "Transfer code manually"));
        // The code is one long word: broken anywhere, selectable as it is.
        codeText_ = new QPlainTextEdit;
        codeText_->setObjectName(QStringLiteral("pairingCode"));
        codeText_->setReadOnly(true);
        codeText_->setWordWrapMode(QTextOption::WrapAnywhere);
        codeText_->setFixedHeight(QFontMetrics(codeText_->font()).lineSpacing() * 5 + 22);
        auto* copy = button(ui::tr(parent, "Code kopieren", "Copy code"), "copyCode");
        ui::setThemedIcon(copy, QStringLiteral("content_copy"), &ui::ThemeColors::primary);
        connect(copy, &QPushButton::clicked, this, [this] {
            // Runs through runAction directly, not _perform, so copying is not refused while busy_
            // or checking_ is set; it copies pairingCode_, the last code shown.
            std::function<QCoro::Task<>()> action = [this]() -> QCoro::Task<> {
                clipboard_.setText(pairingCode_);
                ui::message(this, ui::tr(this, "Kopplungscode kopiert.", "Pairing code copied."));
                co_return;
            };
            ui::runAction(this, action);
        });
        manual->content()->addWidget(line(ui::tr(parent,
            "Öffne am freigeschalteten Gerät Einstellungen → Sicherheit → "
            "Kopplungscode eingeben.",
            "On your unlocked device, open Settings → Security → Enter pairing "
            "code.")));
        manual->content()->addWidget(codeText_);
        manual->content()->addWidget(copy, 0, Qt::AlignLeft);
        restart_ = button(ui::tr(parent, "Kopplung neu starten", "Restart pairing"), "restartPairing");
        connect(restart_, &QPushButton::clicked, this, &VaultScreen::_restartPairing);
        auto* waitingLine = line(ui::tr(parent,
            "Dieses Gerät wartet automatisch auf die Freigabe. Der Code ist 10 Minuten "
            "gültig.",
            "This device waits for approval automatically. The code is valid for 10 "
            "minutes."));
        waitingLine->setProperty("role", "muted");
        waiting_ = column({ line(ui::tr(parent,
                                "1. Öffne auf deinem bereits freigeschalteten Gerät Einstellungen → Sicherheit "
                                "→ Kopplungscode eingeben.",
                                "1. On your unlocked device, open Settings → Security → Enter pairing code.")),
                              qr,
                              line(ui::tr(parent,
                                  "2. Gib dort den Code unter „Code manuell übertragen“ ein und bestätige die "
                                  "Freigabe.",
                                  "2. Enter the code from “Transfer code manually” there and confirm the "
                                  "approval.")),
                              waitingLine, manual, restart_ },
            14);
        // Hidden at first; _refresh shows waiting_ instead of idle_ once pairingCode_ is set.
        waiting_->hide();
        children << waiting_;

        auto* noDevice = new ui::Expander(QStringLiteral("noDevice"),
            ui::tr(parent, "Kein freigeschaltetes Gerät verfügbar?", "No unlocked device available?"));
        words_ = new QPlainTextEdit;
        words_->setObjectName(QStringLiteral("words"));
        words_->setAccessibleName(ui::tr(parent, "24 Wiederherstellungswörter", "24 recovery words"));
        // Sensitive-data and no-prediction hints keep input methods from learning or completing
        // the recovery words.
        words_->setInputMethodHints(
            Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhMultiLine);
        words_->setTabChangesFocus(true);
        const int lines = QFontMetrics(words_->font()).lineSpacing() * 3;
        words_->setFixedHeight(lines + 2 * words_->frameWidth() + 18);
        // The filter lets eventFilter bring the field into view when it gets the focus or is
        // resized.
        words_->installEventFilter(this);
        recover_ = button(ui::tr(parent, "Wiederherstellen", "Recover"), "recover", "outlined");
        connect(recover_, &QPushButton::clicked, this, [this] {
            _perform([this, account = account_]() -> QCoro::Task<> {
                const LifetimeGuard screen(this);
                // The words go to account->recover exactly as typed; onDone_ runs only when
                // recover completes and the screen still exists.
                SecretBytes words = SecretBytes::copyOf(words_->toPlainText().toStdString());
                co_await account->recover(std::move(words));
                if (screen.alive())
                    onDone_();
            });
        });
        auto* wordsLabel = new QLabel(ui::tr(parent, "24 Wiederherstellungswörter", "24 recovery words"));
        wordsLabel->setBuddy(words_);
        noDevice->content()->addWidget(wordsLabel);
        noDevice->content()->addWidget(words_);
        noDevice->content()->addWidget(recover_, 0, Qt::AlignLeft);
        children << noDevice;
    }

    signOut_ = button(ui::tr(parent, "Abmelden", "Sign out"), "signOut");
    connect(signOut_, &QPushButton::clicked, this, [this] {
        // Without an auth client the button does nothing; only the client pointer is captured, so
        // the action does not use this.
        if (!auth_)
            return;
        AuthClient* service = auth_;
        _perform([service] { return service->signOut(); });
    });
    children << signOut_;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString title = isNew_ ? ui::tr(parent, "Tresor einrichten", "Set up your vault")
                                 : ui::tr(parent, "Gerät freischalten", "Unlock this device");
    layout->addWidget(new AccountFrame(title, children, nullptr, this));
    // Sets the first state: idle_ shown and waiting_ hidden, since no pairing code exists yet.
    _refresh();
}

// Only one action at a time: a click while busy_, while an approval check runs or after approval
// is dropped without notice.
void VaultScreen::_perform(std::function<QCoro::Task<>()> action)
{
    if (busy_ || checking_ || finished_)
        return;
    // busy_ is set and applied before the task starts, so the buttons disable at once.
    busy_ = true;
    _refresh();
    startTask(_performed(this, std::move(action)), ui::failureMessage(this));
}

QCoro::Task<> VaultScreen::_performed(VaultScreen* self, std::function<QCoro::Task<>()> action)
{
    // The guard keeps self from being used when the screen was destroyed during the action.
    const LifetimeGuard screen(self);
    co_await ui::runAction(self, std::move(action));
    if (!screen.alive())
        co_return;
    // busy_ is cleared once runAction completes, re-enabling the buttons.
    self->busy_ = false;
    self->_refresh();
}

void VaultScreen::_startPairing()
{
    _perform([this, account = account_]() -> QCoro::Task<> {
        const LifetimeGuard screen(this);
        // requestApproval yields the code, which is shown only when the screen survived the wait.
        const std::string code = co_await account->requestApproval();
        if (!screen.alive())
            co_return;
        _showCode(QString::fromStdString(code));
    });
}

void VaultScreen::_showCode(const QString& code)
{
    pairingCode_ = code;
    _setStatus({});
    // A code shown at time t expires at t plus codeLifetime, counted in seconds; checkApproval
    // compares the clock with this on each tick.
    codeExpiry_ = clock_.now().addSecs(codeLifetime.count());
    // Deletes the previous QR widget and its layout item, so a restarted pairing shows only the
    // new code.
    while (QLayoutItem* item = qrSlot_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    qrSlot_->addWidget(new PairingQr(code, this), 0, Qt::AlignHCenter);
    codeText_->setPlainText(code);
    _scheduleApprovalCheck();
    _refresh();
}

void VaultScreen::_restartPairing()
{
    // Stopping the timer and clearing the code return to idle_; a claim already running still
    // finishes, but _checked reschedules only while pairingCode_ is non-empty.
    approvalTimer_.stop();
    pairingCode_.clear();
    _setStatus({});
    _refresh();
}

void VaultScreen::_scheduleApprovalCheck()
{
    approvalTimer_.start(checkInterval);
}

void VaultScreen::checkApproval()
{
    // A tick does nothing without a code or after approval.
    if (pairingCode_.isEmpty() || finished_)
        return;
    if (busy_) {
        _scheduleApprovalCheck(); // another action runs: check after it
        return;
    }
    // Expiry is tested before each claim, so no claim is sent with an expired code; clearing the
    // code shows idle_ with the expired sentence.
    if (clock_.now() >= codeExpiry_) {
        approvalTimer_.stop();
        pairingCode_.clear();
        _setStatus(ui::tr(this, "Der Kopplungscode ist abgelaufen.", "The pairing code expired."));
        _refresh();
        return;
    }
    // checking_ blocks _perform and disables restart, recover and sign-out until _checked
    // finishes.
    checking_ = true;
    _refresh();
    startTask(_checked(this, pairingCode_), ui::failureMessage(this));
}

// The claim uses the code captured when the check started and a shared copy of the account, so
// both outlive the screen.
QCoro::Task<> VaultScreen::_checked(VaultScreen* self, QString code)
{
    const LifetimeGuard screen(self);
    const std::shared_ptr<Account> account = self->account_;
    std::optional<QString> ending; // the sentence of a failure that ends the waiting
    bool retry = false;
    bool approved = false;
    try {
        approved = co_await account->claim(code);
    } catch (const BackendError& e) {
        // These two backend answers end the waiting for good, as does a FormatError below; any
        // other backend error or exception keeps the code and retries on the next tick.
        if (e.message() == "approval_expired" || e.sqlState() == "42501")
            ending = screen.alive() ? ui::problem(self, e) : QString();
        else
            retry = true;
    } catch (const FormatError& e) {
        ending = screen.alive() ? ui::problem(self, e) : QString();
    } catch (const std::exception&) {
        retry = true;
    }
    if (!screen.alive())
        co_return;
    if (approved) {
        // finished_ is set before onDone_, so later ticks and _perform calls do nothing.
        self->finished_ = true;
        self->checking_ = false;
        self->_refresh();
        self->onDone_();
        co_return;
    }
    // An ending failure clears the code, so _refresh shows idle_ with the reason and no further
    // check is scheduled.
    if (ending) {
        self->pairingCode_.clear();
        self->_setStatus(*ending);
    } else if (retry) {
        self->_setStatus(ui::tr(self, "Freigabe konnte gerade nicht abgerufen werden. Die App versucht es erneut.",
            "Approval could not be checked. The app will retry."));
    } else {
        // Not approved yet without an error: the status line is cleared and waiting goes on.
        self->_setStatus({});
    }
    self->checking_ = false;
    // Rescheduled only while waiting goes on; an ending failure or a restart has cleared the code.
    if (!self->pairingCode_.isEmpty() && !self->finished_)
        self->_scheduleApprovalCheck();
    self->_refresh();
}

void VaultScreen::_setStatus(const QString& sentence)
{
    // status_ exists only for an existing account; a new vault has nowhere to show a sentence.
    if (!status_)
        return;
    status_->setText(sentence);
    // An empty sentence hides the line, so no blank gap stays in the layout.
    status_->setVisible(!sentence.isEmpty());
}

void VaultScreen::_refresh()
{
    // Restart, recover and sign-out are blocked during an approval check too; create and pair are
    // blocked only during an action.
    const bool blocked = busy_ || checking_;
    if (createWords_)
        createWords_->setEnabled(!busy_);
    if (pair_) {
        pair_->setEnabled(!busy_);
        // Exactly one of idle_ and waiting_ is visible, chosen by whether a pairing code is set.
        idle_->setVisible(pairingCode_.isEmpty());
        waiting_->setVisible(!pairingCode_.isEmpty());
        restart_->setEnabled(!blocked);
        recover_->setEnabled(!blocked);
    }
    signOut_->setEnabled(!blocked);
}

bool VaultScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Deferred by a zero-delay timer, so focus and layout settle before the position is measured.
    if (watched == words_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::Resize))
        QTimer::singleShot(0, this, &VaultScreen::_revealWords);
    return QWidget::eventFilter(watched, event);
}

void VaultScreen::_revealWords()
{
    // The words field, once it has the focus, sits 15 % down the visible part of the page.
    if (!words_ || !words_->hasFocus())
        return;
    // Walks up to the nearest scroll area; e.g. a field top of 600 in a 400-high viewport gives
    // 600 − 60 = 540, and positions near the top clamp at 0.
    for (QWidget* up = words_->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            const int top = words_->mapTo(scroll->widget(), QPoint(0, 0)).y();
            const int wanted = top - scroll->viewport()->height() * 15 / 100;
            scroll->verticalScrollBar()->setValue(std::max(0, wanted));
            return;
        }
    }
}

} // namespace pw
