/*
 * Reports verification as unavailable; any verify request fails with UserVerificationError.
 */
#include "plugins/unsupported_user_verification.h"

QCoro::Task<bool> UnsupportedUserVerification::isSupported()
{
    co_return false;
}

QCoro::Task<bool> UnsupportedUserVerification::verify(QString)
{
    throw pw::UserVerificationError("not_available");
    co_return false;
}
