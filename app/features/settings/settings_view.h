#pragma once

#include "shared/screen/screen_context.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QPushButton;

namespace pw {

class ListRepository;

// The settings pane: appearance, security (auto-lock, lock now, the own safety code, devices, approving a new device,
// renewing the recovery words), the account (sign out, delete), privacy (export, storage, website, legal texts).
// Items that need an account are left out in local mode. Every action runs in runAction.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(ListRepository& repository, ScreenServices services, QWidget* parent = nullptr);

private:
    QWidget* _choice(
        const char* key, const QString& name, const QList<QPair<QString, QVariant>>& choices, bool checkFirst = false);
    QPushButton* _action(QWidget* card, const QString& icon, const QString& text, const char* name,
        std::function<QCoro::Task<>()> action);

    ListRepository& repository_;
    ScreenServices services_;
};

} // namespace pw
