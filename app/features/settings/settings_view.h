#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace pw {

class Account;
class AuthClient;
class ListRepository;

// The account's preferences the shell follows (auto-lock, theme, language), "Lock now" and "Sign out".
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(ListRepository& repository, std::function<void()> onLock, AuthClient* auth,
                 std::shared_ptr<Account> account, QWidget* parent = nullptr);

private:
    QWidget* _preference(const char* key, const QString& name, const QList<QPair<QString, QVariant>>& choices);

    ListRepository& repository_;
};

} // namespace pw
