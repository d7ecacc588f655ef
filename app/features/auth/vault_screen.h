#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QPlainTextEdit;

namespace pw {

class Account;
class AuthClient;

// Shown when the account is signed in but this device holds no master key. `isNew`: the account has no vault yet,
// so one is set up with 24 new recovery words; otherwise the words unlock this device. Pairing with another device
// and the confirmation of the words come with the full screen.
class VaultScreen : public QWidget {
    Q_OBJECT
public:
    VaultScreen(std::shared_ptr<Account> account, bool isNew, std::function<void()> onDone, AuthClient* auth,
                QWidget* parent = nullptr);

private:
    void _setUp();
    void _recover();
    void _signOut();

    std::shared_ptr<Account> account_; // shared: a reload may drop it while set-up runs
    std::function<void()> onDone_;
    AuthClient* auth_;
    QPlainTextEdit* words_;
};

} // namespace pw
