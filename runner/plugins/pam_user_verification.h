#pragma once

#include "platform/user_verification.h"

#include <QByteArray>
#include <QString>

// The logged-in user's own system password, checked through PAM in a small dialog of ours, as screen lockers do.
// The PAM service is "pemberwick" (the system's "other" rules where it has none of its own).
class PamUserVerification final : public pw::UserVerification {
public:
    explicit PamUserVerification(QString service = QStringLiteral("pemberwick"));

    QCoro::Task<bool> isSupported() override;
    // The dialog ("systemPasswordDialog", field "systemPassword", buttons "systemPasswordCancel" and
    // "systemPasswordAccept"): a wrong password says so and lets the user try again; Cancel answers false.
    QCoro::Task<bool> verify(QString reason) override;

    // One check of `password` for the user running the program; blocks (PAM may pause after a failure).
    bool check(const QByteArray& password) const;

private:
    QString service_;
    QByteArray user_;
};
