#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace pw {

class Account;
class AuthClient;
class Clipboard;
class Clock;
namespace ui {
class Expander;
}

// Shown when the account is signed in but this device holds no master key. `isNew` (the account has no vault):
// 24 new words are shown and confirmed, then the vault is created. Otherwise this device is unlocked by pairing
// with an unlocked device (it shows a code and checks for its approval every 3 seconds) or by the recovery words.
// objectNames: "createWords", "pair", "pairingCode", "copyCode", "restartPairing", "words", "recover", "signOut",
// "status", the sections "manualTransfer" and "noDevice".
class VaultScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds checkInterval { 3 };
    static constexpr std::chrono::seconds codeLifetime { 600 };

    VaultScreen(std::shared_ptr<Account> account, bool isNew, std::function<void()> onDone, AuthClient* auth,
        Clipboard& clipboard, const Clock& clock, QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    bool checking() const { return checking_; }
    QString pairingCode() const { return pairingCode_; }
    const QTimer& approvalTimer() const { return approvalTimer_; }
    // What the approval timer runs: one check whether the other device approved this one.
    void checkApproval();

private:
    void _perform(std::function<QCoro::Task<>()> action);
    static QCoro::Task<> _performed(VaultScreen* self, std::function<QCoro::Task<>()> action);
    static QCoro::Task<> _checked(VaultScreen* self, QString code);
    void _startPairing();
    void _showCode(const QString& code);
    void _restartPairing();
    void _scheduleApprovalCheck();
    void _setStatus(const QString& sentence);
    void _refresh();
    void _revealWords();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::shared_ptr<Account> account_; // shared: a reload may drop it while an action runs
    bool isNew_;
    std::function<void()> onDone_;
    AuthClient* auth_;
    Clipboard& clipboard_;
    const Clock& clock_;
    QTimer approvalTimer_;
    QString pairingCode_;
    QDateTime codeExpiry_;
    bool busy_ = false;
    bool checking_ = false;
    bool finished_ = false;

    QLabel* status_ = nullptr;
    QWidget* idle_ = nullptr;
    QWidget* waiting_ = nullptr;
    QVBoxLayout* qrSlot_ = nullptr;
    QPlainTextEdit* codeText_ = nullptr;
    QPushButton* createWords_ = nullptr;
    QPushButton* pair_ = nullptr;
    QPushButton* restart_ = nullptr;
    QPlainTextEdit* words_ = nullptr;
    QPushButton* recover_ = nullptr;
    QPushButton* signOut_ = nullptr;
};

} // namespace pw
