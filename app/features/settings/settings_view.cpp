#include "features/settings/settings_view.h"

#include "core/backend/auth_client.h"
#include "core/sync/list_repository.h"
#include "features/settings/approve_device.h"
#include "shared/ui/run_action.h"
#include "shared/ui/tr.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pw {

namespace {

Json jsonOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::Int)
        return value.toInt();
    return value.toString().toStdString();
}

} // namespace

SettingsView::SettingsView(ListRepository& repository, std::function<void()> onLock, AuthClient* auth,
                           std::shared_ptr<Account> account, QWidget* parent)
    : QWidget(parent), repository_(repository)
{
    setObjectName(QStringLiteral("settingsView"));

    auto* card = new QFrame;
    card->setProperty("role", "card");
    card->setMaximumWidth(560);
    auto* form = new QFormLayout(card);
    form->setContentsMargins(28, 24, 28, 24);
    form->setSpacing(14);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QList<QPair<QString, QVariant>> autoLock{
        {ui::tr(parent, "Aus", "Off"), 0},
        {ui::tr(parent, "1 Minute", "1 minute"), 60},
        {ui::tr(parent, "5 Minuten", "5 minutes"), 300},
        {ui::tr(parent, "15 Minuten", "15 minutes"), 900}};
    const QList<QPair<QString, QVariant>> theme{{ui::tr(parent, "System", "System"), QStringLiteral("system")},
                                                {ui::tr(parent, "Hell", "Light"), QStringLiteral("light")},
                                                {ui::tr(parent, "Dunkel", "Dark"), QStringLiteral("dark")}};
    const QList<QPair<QString, QVariant>> language{{ui::tr(parent, "System", "System"), QStringLiteral("system")},
                                                   {QStringLiteral("Deutsch"), QStringLiteral("de")},
                                                   {QStringLiteral("English"), QStringLiteral("en")}};
    // Each label as high as its field and centred in it, so it stands on the line of the field's text.
    const auto row = [form](const QString& text, QWidget* field) {
        auto* label = new QLabel(text);
        label->setBuddy(field);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setMinimumHeight(48); // the theme's field height
        form->addRow(label, field);
    };
    // Without a check that unlocks again (local mode on a system that cannot verify its user) nothing locks.
    const bool locks = static_cast<bool>(onLock);
    if (locks)
        row(ui::tr(parent, "Automatisch sperren", "Auto-lock"),
            _preference("auto_lock", QStringLiteral("autoLock"), autoLock));
    row(ui::tr(parent, "Design", "Theme"), _preference("theme", QStringLiteral("theme"), theme));
    row(ui::tr(parent, "Sprache", "Language"), _preference("language", QStringLiteral("language"), language));

    auto* buttons = new QHBoxLayout;
    QLabel* noLock = nullptr;
    if (locks) {
        auto* lock = new QPushButton(ui::tr(parent, "Jetzt sperren", "Lock now"));
        lock->setObjectName(QStringLiteral("lockNow"));
        lock->setProperty("role", "filled");
        connect(lock, &QPushButton::clicked, this, [onLock = std::move(onLock)] { onLock(); });
        buttons->addWidget(lock);
    } else {
        noLock = new QLabel(ui::tr(parent,
                                   "Sperren ist hier nicht möglich: Ohne Konto entsperrt nur die Passwortprüfung des "
                                   "Systems, und dieses System bietet keine an.",
                                   "Locking is not available here: without an account only the system's password "
                                   "check can unlock, and this system offers none."));
        noLock->setObjectName(QStringLiteral("noLock"));
        noLock->setProperty("role", "muted");
        noLock->setWordWrap(true);
        noLock->setMaximumWidth(560);
    }
    if (account) {
        auto* approve = new QPushButton(ui::tr(parent, "Kopplungscode eingeben", "Enter pairing code"));
        approve->setObjectName(QStringLiteral("enterPairingCode"));
        connect(approve, &QPushButton::clicked, this, [this, account] {
            std::function<QCoro::Task<>()> action = [this, account] { return approveDevice(this, *account); };
            ui::runAction(this, action);
        });
        buttons->addWidget(approve);
    }
    if (auth) {
        auto* signOut = new QPushButton(ui::tr(parent, "Abmelden", "Sign out"));
        signOut->setObjectName(QStringLiteral("signOut"));
        connect(signOut, &QPushButton::clicked, this, [this, auth] {
            std::function<QCoro::Task<>()> action = [auth] { return auth->signOut(); };
            ui::runAction(this, action);
        });
        buttons->addWidget(signOut);
    }
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(20);
    layout->addWidget(card);
    if (noLock)
        layout->addWidget(noLock);
    layout->addLayout(buttons);
    layout->addStretch();
}

QWidget* SettingsView::_preference(const char* key, const QString& name, const QList<QPair<QString, QVariant>>& choices)
{
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (const auto& [label, value] : choices)
        box->addItem(label, value);
    const Json& preferences = repository_.preferences();
    const auto current = preferences.find(key);
    for (int i = 0; current != preferences.end() && i < box->count(); ++i)
        if (jsonOf(box->itemData(i)) == *current)
            box->setCurrentIndex(i);
    const std::string preference = key;
    connect(box, &QComboBox::activated, this, [this, box, preference](int index) {
        const Json value = jsonOf(box->itemData(index));
        std::function<QCoro::Task<>()> action = [this, preference, value] {
            return repository_.setPreference(preference, value);
        };
        ui::runAction(this, action);
    });
    return box;
}

} // namespace pw
