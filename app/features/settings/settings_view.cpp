/*
 * Builds the settings pane as a scrolling column of titled cards. Each clickable row comes from
 * _action, which runs an async task through runAction. Each drop-down comes from _choice: it
 * mirrors one repository preference, re-reads it whenever the repository reports a change and
 * writes the user's pick back with setPreference. The rows present depend on the services
 * available: the lock rows need a lock function, and the account rows need both the account and
 * the auth client. Locking now, renewing the recovery words and setting a non-zero auto-lock first
 * pass authorize. After such awaits, the coroutines touch the pane only once a LifetimeGuard shows
 * it alive, or not at all.
 */
#include "features/settings/settings_view.h"

#include "core/account/account.h"
#include "core/backend/auth_client.h"
#include "core/common/lifetime_guard.h"
#include "core/config/build_settings.h"
#include "core/sync/list_repository.h"
#include "features/auth/confirm_words.h"
#include "features/settings/approve_device.h"
#include "features/settings/authorize.h"
#include "features/settings/delete_account.h"
#include "features/settings/devices_dialog.h"
#include "features/settings/export_flow.h"
#include "features/settings/own_safety_code.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/destructive.h"
#include "shared/ui/legal_links.h"
#include "shared/ui/list_row.h"
#include "shared/ui/open_web.h"
#include "shared/ui/run_action.h"
#include "shared/ui/tr.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pw {

namespace {

// Converts a drop-down's item data to the JSON a preference holds. An Int stays a number
// (auto-lock seconds, such as 300), and everything else becomes a string, so the comparison with
// the stored value checks the type as well as the value.
Json jsonOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::Int)
        return value.toInt();
    return value.toString().toStdString();
}

// A titled section: the heading, then a card that holds the rows.
QVBoxLayout* group(QVBoxLayout* column, const QString& title, const char* name)
{
    auto* heading = new QLabel(title);
    heading->setProperty("role", "groupTitle");
    column->addWidget(heading);
    auto* card = new QFrame;
    card->setObjectName(QLatin1String(name));
    card->setProperty("role", "card");
    auto* rows = new QVBoxLayout(card);
    // The card gets only vertical padding; each row brings its own side margins.
    rows->setContentsMargins(0, 8, 0, 8);
    rows->setSpacing(0);
    column->addWidget(card);
    return rows;
}

// A row with a title at its start and a drop-down at its end.
QWidget* choiceRow(const QString& title, QWidget* box)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 4, 16, 4);
    auto* label = new QLabel(title);
    // Links the label to the drop-down, so keyboard focus and accessibility treat them as a pair.
    label->setBuddy(box);
    // Stretch 1 gives the title the spare width and pushes the box to the row's end.
    line->addWidget(label, 1);
    line->addWidget(box);
    return row;
}

} // namespace

SettingsView::SettingsView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsView"));
    const ScreenServices& services = ScreenContext::of(this).services();
    // Both are required: with only one of them, the account rows are left out just as in local
    // mode.
    const bool signedIn = services.account != nullptr && services.auth != nullptr;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(8);
    auto* scroll = new QScrollArea;
    // The content widget is resized with the viewport, so the column follows the pane's width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // Caps the column's width on wide windows.
    content->setMaximumWidth(640);

    // Appearance.
    QVBoxLayout* appearance = group(column, ui::tr(parent, "Darstellung", "Appearance"), "appearanceGroup");
    // The stored strings "light", "dark", "de" and "en" are the ones appearanceOf recognises. Any
    // other stored value shows as the first entry, System.
    appearance->addWidget(choiceRow(ui::tr(parent, "Design", "Theme"),
        _choice("theme", QStringLiteral("theme"),
            { { ui::tr(parent, "System", "System"), QStringLiteral("system") },
                { ui::tr(parent, "Hell", "Light"), QStringLiteral("light") },
                { ui::tr(parent, "Dunkel", "Dark"), QStringLiteral("dark") } })));
    appearance->addWidget(choiceRow(ui::tr(parent, "Sprache", "Language"),
        _choice("language", QStringLiteral("language"),
            { { ui::tr(parent, "System", "System"), QStringLiteral("system") },
                { QStringLiteral("Deutsch"), QStringLiteral("de") },
                { QStringLiteral("English"), QStringLiteral("en") } })));

    // Security.
    QVBoxLayout* security = group(column, ui::tr(parent, "Sicherheit", "Security"), "securityGroup");
    // `lock` is a std::function. When it is empty, the shell offers no locking, and an explanation
    // replaces the lock rows.
    if (services.lock) {
        // The values are seconds stored as JSON integers, the form autoLockSeconds reads. The
        // trailing true turns on _choice's identity check.
        security->addWidget(choiceRow(ui::tr(parent, "Automatisch sperren", "Auto-lock"),
            _choice("auto_lock", QStringLiteral("autoLock"),
                { { ui::tr(parent, "Aus", "Off"), 0 }, { ui::tr(parent, "1 Minute", "1 minute"), 60 },
                    { ui::tr(parent, "5 Minuten", "5 minutes"), 300 },
                    { ui::tr(parent, "15 Minuten", "15 minutes"), 900 } },
                true)));
        security->addWidget(_action(this, QStringLiteral("lock"), ui::tr(parent, "Jetzt sperren", "Lock now"),
            "lockNow", [this]() -> QCoro::Task<> {
                const std::function<void()> lock = ScreenContext::of(this).services().lock; // outlives the page
                const QString purpose = ui::tr(this, "Pemberwick jetzt sperren", "Lock Pemberwick now");
                const bool proven = co_await authorize(this, purpose);
                // Calls the copy made before the await, not the pane's services, so locking still
                // works if the pane is gone by then.
                if (proven && lock)
                    lock();
            }));
    } else {
        // Without a check that unlocks again (local mode where the system cannot verify its user) nothing locks.
        auto* noLock = new QLabel(ui::tr(parent,
            "Sperren ist hier nicht möglich: Ohne Konto entsperrt nur die Passwortprüfung "
            "des Systems, und dieses System bietet keine an.",
            "Locking is not available here: without an account only the system's "
            "password check can unlock, and this system offers none."));
        noLock->setObjectName(QStringLiteral("noLock"));
        noLock->setProperty("role", "muted");
        noLock->setWordWrap(true);
        noLock->setContentsMargins(16, 8, 16, 8);
        security->addWidget(noLock);
    }
    // The rows below act on the account or the auth client, which exist only when the user is
    // signed in.
    if (signedIn) {
        security->addWidget(
            _action(this, QStringLiteral("fingerprint"), ui::tr(parent, "Mein Sicherheitscode", "My safety code"),
                "mySafetyCode", [this] { return showOwnSafetyCode(this); }));
        security->addWidget(
            _action(this, QStringLiteral("devices"), ui::tr(parent, "Geräte verwalten", "Manage devices"),
                "manageDevices", [this] { return manageDevices(this); }));
        security->addWidget(_action(this, QStringLiteral("mobile_lock_portrait"),
            ui::tr(parent, "Kopplungscode eingeben", "Enter pairing code"), "enterPairingCode",
            [this] { return approveDevice(this); }));
        security->addWidget(_action(this, QStringLiteral("key"),
            ui::tr(parent, "Wiederherstellungswörter erneuern", "Renew recovery words"), "renewWords",
            [this]() -> QCoro::Task<> {
                const LifetimeGuard screen(this);
                // The shared_ptr copy keeps the account alive through both awaits, even if the
                // pane closes.
                const std::shared_ptr<Account> account = ScreenContext::of(this).services().account;
                const QString purpose = ui::tr(this, "Wiederherstellungswörter erneuern", "Renew recovery words");
                const bool proven = co_await authorize(this, purpose);
                // The guard is checked before `this` is handed to confirmWords.
                if (!proven || !screen.alive())
                    co_return;
                std::optional<SecretBytes> words = co_await confirmWords(this, account->crypto());
                // An empty result means no words were confirmed, and nothing is renewed.
                if (words)
                    co_await account->renew(std::move(*words));
            }));

        // The account.
        QVBoxLayout* accountRows = group(column, ui::tr(parent, "Konto", "Account"), "accountGroup");
        // The auth client is captured instead of the pane, so signing out does not depend on the
        // pane.
        AuthClient* auth = services.auth;
        accountRows->addWidget(_action(this, QStringLiteral("logout"), ui::tr(parent, "Abmelden", "Sign out"),
            "signOut", [auth] { return auth->signOut(); }));
        const QString deleteText = ui::tr(parent, "Konto löschen", "Delete account");
        QPushButton* deleteRow = _action(this, QStringLiteral("delete"), deleteText, "deleteAccount",
            [this] { return deleteAccount(this); });
        ui::markDestructive(deleteRow);
        accountRows->addWidget(deleteRow);
    }

    // Privacy.
    QVBoxLayout* privacy = group(column, ui::tr(parent, "Datenschutz", "Privacy"), "privacyGroup");
    QPushButton* exportOwned
        = _action(this, QStringLiteral("download"), ui::tr(parent, "Eigene Listen exportieren", "Export owned lists"),
            "exportOwned", [this] { return exportOwnedLists(this); });
    ListRepository& repository = ScreenContext::of(this).repository();
    // Set once now, then re-evaluated on every repository change. The button is the connection's
    // context, so updates stop when it is destroyed.
    exportOwned->setEnabled(hasOwnedLists(repository));
    connect(&repository, &ListRepository::changed, exportOwned,
        [this, exportOwned] { exportOwned->setEnabled(hasOwnedLists(ScreenContext::of(this).repository())); });
    privacy->addWidget(exportOwned);
    auto* storage
        = new ui::ListRow(QStringLiteral("shield"), ui::tr(parent, "Verschlüsselte Speicherung", "Encrypted storage"));
    storage->setObjectName(QStringLiteral("encryptedStorage"));
    storage->setSupportingText(signedIn ? ui::tr(parent,
                                   "Listeninhalte werden vor der Synchronisierung auf diesem Gerät "
                                   "verschlüsselt.",
                                   "List contents are encrypted on this device before syncing.")
                                        : ui::tr(parent,
                                            "Lokaler Modus. Listen werden verschlüsselt auf diesem Gerät "
                                            "gespeichert.",
                                            "Local mode. Lists are encrypted and stored on this device."));
    storage->setFocusPolicy(Qt::NoFocus);
    // Informational only: although it is a ListRow like the action rows, it takes no focus and
    // lets clicks pass through.
    storage->setAttribute(Qt::WA_TransparentForMouseEvents);
    privacy->addWidget(storage);
    LinkLauncher& links = services.links; // the shell's: it outlives the page
    QPushButton* website = _action(this, QStringLiteral("public"), QStringLiteral("Website"), "website",
        [&links] { return ui::openWeb(links, QStringLiteral("https://" PEMBERWICK_WEBSITE_HOST "/")); });
    // _action always builds a ui::ListRow and returns it as a QPushButton, so this downcast holds.
    static_cast<ui::ListRow*>(website)->setSupportingText(QStringLiteral(PEMBERWICK_WEBSITE_HOST));
    privacy->addWidget(website);
    privacy->addWidget(new ui::LegalLinks(links, true));
    privacy->addWidget(
        _action(this, QStringLiteral("description"), ui::tr(parent, "Nutzungsbedingungen", "Terms of use"), "terms",
            [&links] { return ui::openWeb(links, QStringLiteral("https://" PEMBERWICK_WEBSITE_HOST "/terms")); }));
    // Keeps the groups at the top when the pane is taller than its content.
    column->addStretch();
}

// Builds a list row named `name` whose click starts `action` through runAction for `card`. Every
// caller passes the pane. Because the connection's context is `card`, clicks no longer start
// actions once `card` is destroyed.
QPushButton* SettingsView::_action(
    QWidget* card, const QString& icon, const QString& text, const char* name, std::function<QCoro::Task<>()> action)
{
    auto* row = new ui::ListRow(icon, text);
    row->setObjectName(QLatin1String(name));
    connect(row, &QPushButton::clicked, card, [card, action = std::move(action)] { ui::runAction(card, action); });
    return row;
}

// Fills a fixed-width drop-down with labelled values and keeps it in step with the preference
// `key`. With `checkFirst`, any non-zero pick must pass authorize before it is stored.
QWidget* SettingsView::_choice(
    const char* key, const QString& name, const QList<QPair<QString, QVariant>>& choices, bool checkFirst)
{
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setFixedWidth(132);
    for (const auto& [label, value] : choices)
        box->addItem(label, value);
    // The stored value, or the first entry when it is none of them.
    const auto shown = [this, box, preference = std::string(key)] {
        const Json& preferences = ScreenContext::of(this).repository().preferences();
        const auto current = preferences.find(preference);
        int index = 0;
        // Example: a stored 300 among the items 0, 60, 300 and 900 selects index 2. A stored 42, a
        // stored "300" or a missing key leaves index 0. If a value appeared twice, the last match
        // would win.
        for (int i = 0; current != preferences.end() && i < box->count(); ++i) {
            if (jsonOf(box->itemData(i)) == *current)
                index = i;
        }
        box->setCurrentIndex(index);
    };
    // Applied once now, before any change notification arrives.
    shown();
    // A change from another device shows here too.
    connect(&ScreenContext::of(this).repository(), &ListRepository::changed, box, shown);
    // `activated` fires only for the user's picks, not for the setCurrentIndex calls in `shown`,
    // so restoring or refreshing the box never writes back.
    connect(box, &QComboBox::activated, this, [this, box, shown, checkFirst, preference = std::string(key)](int index) {
        const Json value = jsonOf(box->itemData(index));
        // Loosening the lock takes the identity check; "Off" never does.
        const bool check = checkFirst && value != Json(0);
        std::function<QCoro::Task<>()> action = [this, preference, value, check, shown]() -> QCoro::Task<> {
            const LifetimeGuard screen(this);
            if (check) {
                const QString purpose = ui::tr(this, "Automatische Sperre ändern", "Change auto-lock");
                const bool proven = co_await authorize(this, purpose);
                // The user's pick is already visible, so a refused check puts the box back on the
                // stored value, but only if the pane still exists.
                if (!proven) {
                    if (screen.alive())
                        shown();
                    co_return;
                }
                if (!screen.alive())
                    co_return;
            }
            // Reached when no check was needed, or when the check passed and the pane is still
            // alive.
            co_await ScreenContext::of(this).repository().setPreference(preference, value);
        };
        ui::runAction(this, action);
    });
    return box;
}

} // namespace pw
