/*
 * Checks the logged-in user's system password through PAM behind a dialog of its own. isSupported
 * asks whether the PAM service starts for the effective user and, through an optional status
 * program, whether that user has a usable password; verify requires that, then builds the dialog,
 * runs each check on a worker thread and resolves a promise once the dialog finishes or is
 * destroyed. check is the blocking core: it hands the password to the conversation callback,
 * authenticates, checks the account and then wipes its copy.
 */
#include "plugins/pam_user_verification.h"

#include <QApplication>
#include <QCoroFuture>
#include <QCoroProcess>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

// Answers every prompt of the PAM stack with the password; other messages need no answer.
int converse(int count, const pam_message** messages, pam_response** responses, void* data)
{
    // PAM hands over between one and PAM_MAX_NUM_MSG messages; any other count is refused before
    // anything is allocated.
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    // The reply array is zero-filled with calloc because the PAM module takes ownership of it and
    // of each response and releases them with free().
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    const char* password = static_cast<const char*>(data);
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        // Only prompts get a strdup'd copy of the password; informational and error messages keep
        // the null response calloc left.
        if (style == PAM_PROMPT_ECHO_OFF || style == PAM_PROMPT_ECHO_ON)
            replies[i].resp = strdup(password);
    }
    *responses = replies;
    return PAM_SUCCESS;
}

QByteArray currentUser()
{
    // The name belongs to the effective user id; with no passwd entry it is empty, which makes
    // isSupported answer false.
    const passwd* entry = getpwuid(geteuid());
    return entry ? QByteArray(entry->pw_name) : QByteArray();
}

// The dialog's words follow its language, which it takes from the window it opens over.
QString say(const QWidget* dialog, const char* german, const char* english)
{
    // Any German locale picks the German text, every other language the English one.
    return QString::fromUtf8(dialog->locale().language() == QLocale::German ? german : english);
}

// Where the request came from, else the window in front.
QWidget* ownerOf(QWidget* window)
{
    // Order of preference: the given window, then the widget with focus, then the active window;
    // null when there is none.
    if (window)
        return window;
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

} // namespace

PamUserVerification::PamUserVerification(QString service, QString statusProgram)
    : service_(std::move(service)), statusProgram_(std::move(statusProgram)), user_(currentUser())
{
}

QCoro::Task<bool> PamUserVerification::isSupported()
{
    // Starting PAM only proves the service and user can be opened; the handle is ended at once
    // with the start result.
    if (user_.isEmpty())
        co_return false;
    const pam_conv conversation { converse, nullptr };
    pam_handle_t* handle = nullptr;
    const int started = pam_start(service_.toUtf8().constData(), user_.constData(), &conversation, &handle);
    if (handle)
        pam_end(handle, started);
    if (started != PAM_SUCCESS)
        co_return false;
    // Reached only after PAM started, so an unusable password is the remaining reason to answer
    // false.
    const bool hasPassword = co_await _hasPassword();
    co_return hasPassword;
}

QCoro::Task<bool> PamUserVerification::_hasPassword() const
{
    // With no status program configured, PAM alone decides, as with every failure of the program
    // below.
    if (statusProgram_.isEmpty())
        co_return true;
    // "NAME STATUS …" for the calling user: P usable, L locked, NP none.
    QProcess status;
    // `-S` without a name reports on the calling user only.
    const QStringList arguments { QStringLiteral("-S") };
    const bool started = co_await qCoro(status).start(statusProgram_, arguments, QIODevice::ReadOnly);
    if (!started)
        co_return true; // no such tool here: PAM alone decides
    // At most five seconds; a hung tool counts like a missing one.
    const bool finished = co_await qCoro(status).waitForFinished(std::chrono::seconds(5));
    // A crash, timeout or non-zero exit gives no answer, so the user is assumed to have a
    // password.
    if (!finished || status.exitStatus() != QProcess::NormalExit || status.exitCode() != 0)
        co_return true;
    // The output is collapsed to single spaces before splitting, e.g. "alice L ..." gives
    // fields[1] == "L", so the answer is false; output too short to read answers true.
    const QList<QByteArray> fields = status.readAllStandardOutput().simplified().split(' ');
    co_return fields.size() < 2 || fields[1] == "P";
}

bool PamUserVerification::check(const QByteArray& password) const
{
    // The conversation keeps a raw pointer into this copy, so it must stay alive until pam_end has
    // run.
    QByteArray secret = password; // kept until PAM is done with it, then wiped
    const pam_conv conversation { converse, secret.data() };
    pam_handle_t* handle = nullptr;
    int result = pam_start(service_.toUtf8().constData(), user_.constData(), &conversation, &handle);
    // PAM_DISALLOW_NULL_AUTHTOK makes an empty password fail instead of passing an account that
    // has none.
    if (result == PAM_SUCCESS)
        result = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // Authentication alone is not enough: account management also has to accept the user, so an
    // expired or refused account fails too.
    if (result == PAM_SUCCESS)
        result = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // pam_end gets the last status, whichever step stopped the chain.
    if (handle)
        pam_end(handle, result);
    secret.fill('\0');
    return result == PAM_SUCCESS;
}

QCoro::Task<bool> PamUserVerification::verify(QString reason, QWidget* window)
{
    // The window may be destroyed while isSupported is awaited; the QPointer is then null and
    // ownerOf picks another owner.
    const QPointer<QWidget> asking(window);
    const bool supported = co_await isSupported();
    if (!supported)
        throw pw::UserVerificationError("unavailable", "the system cannot check this user");
    // Parented to the owner so that open() below makes it window-modal over that window.
    auto* dialog = new QDialog(ownerOf(asking));
    // A window takes nothing from its parent by default; this one takes the app's palette, font and language.
    dialog->setAttribute(Qt::WA_WindowPropagation);
    // A default palette and font, together with the propagation attribute, take the application's
    // settings, not the bare widget defaults.
    dialog->setPalette(QPalette());
    dialog->setFont(QFont());
    dialog->unsetLocale();
    dialog->setObjectName(QStringLiteral("systemPasswordDialog"));
    dialog->setWindowTitle(reason);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 18);
    layout->setSpacing(12);
    auto* title = new QLabel(reason);
    title->setProperty("role", "title");
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* label
        = new QLabel(say(dialog, "Systempasswort von %1", "System password of %1").arg(QString::fromUtf8(user_)));
    layout->addWidget(label);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("systemPassword"));
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // The buddy lets the label's mnemonic move focus into the password field.
    label->setBuddy(field);
    layout->addWidget(field);
    auto* refused = new QLabel(say(dialog, "Falsches Passwort. Versuche es erneut.", "Wrong password. Try again."));
    refused->setObjectName(QStringLiteral("systemPasswordRefused"));
    refused->setProperty("role", "error");
    // Shown only after a wrong password, hidden again when the next attempt starts.
    refused->hide();
    layout->addWidget(refused);
    auto* buttons = new QDialogButtonBox;
    auto* cancel = buttons->addButton(say(dialog, "Abbrechen", "Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("systemPasswordCancel"));
    auto* accept = buttons->addButton(say(dialog, "Bestätigen", "Confirm"), QDialogButtonBox::AcceptRole);
    accept->setObjectName(QStringLiteral("systemPasswordAccept"));
    accept->setProperty("role", "filled");
    accept->setDefault(true);
    layout->addWidget(buttons);
    // Cancel, Escape or closing the window reject the dialog, which the finished handler turns
    // into false.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    // A check runs on a worker thread: PAM pauses after a wrong password, and the window must not.
    auto* watcher = new QFutureWatcher<bool>(dialog);
    // The accept handler clears the field and disables input so that no second check can start
    // while one runs.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, field, accept, refused, watcher] {
        // Pressing Enter again during a check does nothing.
        if (watcher->isRunning())
            return;
        QByteArray password = field->text().toUtf8();
        field->clear();
        field->setEnabled(false);
        accept->setEnabled(false);
        refused->hide();
        // The lambda owns its own copy of the password, wipes it after the check and uses this
        // object's service and user.
        watcher->setFuture(QtConcurrent::run([this, password]() mutable {
            const bool passed = check(password);
            password.fill('\0');
            return passed;
        }));
        Q_UNUSED(dialog);
    });
    // The watcher is a child of the dialog, so this handler goes away together with the dialog.
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, dialog, [dialog, field, accept, refused, watcher] {
        // A passing check accepts the dialog; a failing one shows the refusal and gives the field
        // back for another try.
        if (watcher->result()) {
            dialog->accept();
            return;
        }
        refused->show();
        field->setEnabled(true);
        accept->setEnabled(true);
        field->setFocus();
    });

    // The promise is shared by both settle paths; the first answer wins and any later one is
    // ignored.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> answer = promise->future();
    promise->start();
    auto settle = [promise](bool passed) {
        if (promise->future().isFinished())
            return;
        promise->addResult(passed);
        promise->finish();
    };
    // Accepted is the only code that answers true.
    QObject::connect(dialog, &QDialog::finished, dialog, [settle](int code) { settle(code == QDialog::Accepted); });
    // The dialog deletes itself on close, so destroyed follows finished; on its own it answers
    // false, for instance when the owner window takes the dialog down with it.
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(false); });
    // open() returns at once; the coroutine waits on the future rather than on a nested event
    // loop.
    dialog->open();
    // Focus is set after open(), once the dialog is showing.
    field->setFocus();
    const bool passed = co_await answer;
    co_return passed;
}
