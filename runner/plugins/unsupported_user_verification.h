#pragma once

#include "platform/user_verification.h"

// Linux desktops offer no user verification the app can ask for, so unlocking takes the account password.
class UnsupportedUserVerification final : public pw::UserVerification {
public:
    QCoro::Task<bool> isSupported() override;
    QCoro::Task<bool> verify(QString reason) override;
};
