#pragma once

#include "platform/user_verification.h"

#include <QByteArray>
#include <QString>

// The logged-in user's own system password, checked through PAM in a small dialog of ours, as screen lockers do.
// The PAM service is "pemberwick" (the system's "other" rules where it has none of its own).
class PamUserVerification final : public pw::UserVerification {
public:
    // `statusProgram` tells whether the user has a password at all (`passwd -S`); empty: PAM alone decides.
    explicit PamUserVerification(
        QString service = QStringLiteral("pemberwick"), QString statusProgram = QStringLiteral("passwd"));

    // False where the user has no password to check (none set, or locked): nobody could pass.
    QCoro::Task<bool> isSupported() override;
    // The dialog ("systemPasswordDialog", field "systemPassword", buttons "systemPasswordCancel" and
    // "systemPasswordAccept"), titled with `reason`, over `window` in its look and language: a wrong password says
    // so and lets the user try again; Cancel answers false. Fails with UserVerificationError where not supported.
    QCoro::Task<bool> verify(QString reason, QWidget* window) override;

    // One check of `password` for the user running the program; blocks (PAM may pause after a failure).
    bool check(const QByteArray& password) const;

private:
    QCoro::Task<bool> _hasPassword() const;

    QString service_;
    QString statusProgram_;
    QByteArray user_;
};
