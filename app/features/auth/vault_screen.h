#pragma once

#include <QWidget>

#include <functional>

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
    VaultScreen(Account& account, bool isNew, std::function<void()> onDone, AuthClient* auth,
                QWidget* parent = nullptr);

private:
    void _setUp();
    void _recover();
    void _signOut();

    Account& account_;
    std::function<void()> onDone_;
    AuthClient* auth_;
    QPlainTextEdit* words_;
};

} // namespace pw
