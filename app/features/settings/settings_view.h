#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QPushButton;

namespace pw {

// The settings pane: appearance, security (auto-lock, lock now, the own safety code, devices, approving a new device,
// renewing the recovery words), the account (sign out, delete), privacy (export, storage, website, legal texts).
// Items that need an account are left out in local mode. Every action runs in runAction. Built below the
// workspace: it reaches the repository and the services through the ScreenContext there.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(QWidget* parent);

private:
    QWidget* _choice(
        const char* key, const QString& name, const QList<QPair<QString, QVariant>>& choices, bool checkFirst = false);
    QPushButton* _action(QWidget* card, const QString& icon, const QString& text, const char* name,
        std::function<QCoro::Task<>()> action);
};

} // namespace pw
