// The refusals of the real server reach the caller of the app's client with the code (and status) the screens
// turn into sentences.
#include "client_e2e_support.h"

#include "core/account/pairing_code.h"
#include "core/common/errors.h"
#include "support/backend_client.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>

#include <ctime>

using namespace pw;
using namespace pw::e2e;
using Http = pws::test::BackendClient;

namespace {

// Every sign-up and sign-in in this file that does not go through confirmedAccount uses this
// password.
const QString password = QStringLiteral("correct horse battery");

// The auth service's limits count in windows aligned to the clock, so requests close to a window's end would be
// spread over two windows and escape the limit; such a case waits for the next window first.
void clearOfWindowEnd(std::chrono::milliseconds window, std::chrono::milliseconds needed)
{
    // Milliseconds left in the current clock-aligned window. For example, with a 2000 ms window
    // and the clock at 1200 past a window start, left is 800; when 1500 ms are needed, the thread
    // sleeps 820 ms and wakes 20 ms into the next window.
    const qint64 left = window.count() - QDateTime::currentMSecsSinceEpoch() % window.count();
    if (left < needed.count())
        QThread::msleep(static_cast<unsigned long>(left + 20));
}

// The e-mail of an account from confirmedAccount, as the client's sign-in takes it.
QString emailOf(const Json& account) { return QString::fromStdString(account["email"].get<std::string>()); }

// Signs up over raw HTTP instead of through the app's client, so the address stays unconfirmed
// when the Device tries to sign in.
std::string unconfirmedSignIn()
{
    const std::string email = Http::uniqueEmail();
    Json body = Json::object();
    body["email"] = email;
    body["password"] = password.toStdString();
    roomForMail();
    // If the sign-up itself is refused, the returned text matches no expected refusal, so the case
    // fails and shows the cause.
    if (Http().post("/auth/v1/signup", body).status != 200)
        return "sign-up failed";
    Device device;
    return describe(failureOf(device.auth().signIn(QString::fromStdString(email), password)));
}

std::string wrongPassword()
{
    Device device;
    // Uses a confirmed account, so the only thing wrong is the password.
    return describe(failureOf(device.auth().signIn(emailOf(confirmedAccount()), QStringLiteral("not the password"))));
}

std::string unknownAddress()
{
    Device device;
    // A fresh unique address that was never signed up; the table expects the same refusal as a
    // wrong password.
    return describe(failureOf(device.auth().signIn(QString::fromStdString(Http::uniqueEmail()), password)));
}

std::string deviceOutsideTheVault()
{
    Device device;
    device.signIn(confirmedAccount());
    // The account is signed in but its vault was never initialized, so this device has no place in
    // it when it reads "devices".
    return describe(failureOf(device.open().vault("devices")));
}

std::string resendTooSoon()
{
    const QString email = QString::fromStdString(Http::uniqueEmail());
    Device device;
    roomForMail();
    // The sign-up and the resend must fall in one 2-second window, with up to 1.5 s for both;
    // otherwise the resend could escape the limit.
    clearOfWindowEnd(2s, 1500ms);
    finish(device.auth().signUp(email, password));
    return describe(failureOf(device.auth().resendConfirmation(email)));
}

// Every attempt counts, so after the limit even the right password is turned away.
std::string tooManySignIns()
{
    const Json account = confirmedAccount();
    Device device;
    // Twenty-one sign-ins must land in one 5-minute window, and 20 s are set aside for them.
    clearOfWindowEnd(5min, 20s);
    for (int attempt = 1; attempt <= 20; ++attempt) {
        const std::string failure =
            describe(failureOf(device.auth().signIn(emailOf(account), QStringLiteral("not the password"))));
        // An attempt refused for any other reason, such as a limit reached early, ends the case
        // with that attempt's number.
        if (failure != "AuthError 400 invalid_credentials")
            return "attempt " + std::to_string(attempt) + ": " + failure;
    }
    // This is the twenty-first attempt, which comes after the limit is used up.
    return describe(failureOf(device.auth().signIn(emailOf(account), password)));
}

std::string tooManyPairingRequests()
{
    Device device;
    device.signIn(confirmedAccount());
    Account& account = device.open();
    // Five requests must succeed; only the sixth is expected to be refused.
    for (int request = 1; request <= 5; ++request)
        finish(account.requestApproval());
    return describe(failureOf(account.requestApproval()));
}

// Pairing asks for a recent password sign-in, which a resumed week-old session is not.
std::string pairingOnAStaleSignIn()
{
    Device device;
    device.signIn(confirmedAccount());
    Json method = Json::object();
    method["method"] = "password";
    // The sign-in time moves back 7 × 24 × 3600 = 604800 seconds from now.
    method["timestamp"] = static_cast<long long>(std::time(nullptr)) - 7 * 24 * 3600;
    Json changes = Json::object();
    changes["amr"] = Json::array({method});
    const std::string token(device.auth().session()->accessToken.text());
    // The re-signed token becomes the stored session, and the app starts again with it, as a
    // resumed session would.
    restartWithToken(device, resignedToken(token, changes));
    return describe(failureOf(device.open().requestApproval()));
}

// One case: its test-name suffix, the attempt that returns describe()'s text, and the text
// expected.
struct Refusal {
    const char* name;
    std::string (*attempt)();
    const char* expected;
};

const Refusal refusals[] = {
    {"UnconfirmedAddress", unconfirmedSignIn, "AuthError 400 email_not_confirmed"},
    {"WrongPassword", wrongPassword, "AuthError 400 invalid_credentials"},
    {"UnknownAddress", unknownAddress, "AuthError 400 invalid_credentials"},
    {"DeviceOutsideTheVault", deviceOutsideTheVault, "BackendError 403 42501 device_required"},
    {"ConfirmationResentTooSoon", resendTooSoon, "AuthError 429 over_email_send_rate_limit"},
    {"TooManySignIns", tooManySignIns, "AuthError 429 over_request_rate_limit"},
    {"TooManyPairingRequests", tooManyPairingRequests, "BackendError 400 P0001 rate_limit"},
    {"PairingOnAStaleSignIn", pairingOnAStaleSignIn, "StateError pairing_session"},
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class ClientRefusal : public ::testing::TestWithParam<Refusal> {};

} // namespace

TEST_P(ClientRefusal, ReachesTheCallerWithItsCode) { EXPECT_EQ(GetParam().attempt(), GetParam().expected); }

// The name generator gives test names such as
// Server/ClientRefusal.ReachesTheCallerWithItsCode/WrongPassword.
INSTANTIATE_TEST_SUITE_P(Server, ClientRefusal, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal>& item) { return std::string(item.param.name); });

// A pairing request lives ten minutes; the test ages it in the database rather than waiting.
TEST(ClientPairing, AnExpiredRequestCanBeNeitherApprovedNorClaimed)
{
    const Json credentials = confirmedAccount();
    VaultCrypto crypto;
    Device first(fixtureBase(), QStringLiteral("desk-a"));
    first.signIn(credentials);
    Account& approver = first.open();
    finish(approver.initialize(crypto.recoveryWords()));
    Device second(fixtureBase(), QStringLiteral("laptop-b"));
    second.signIn(credentials);
    Account& joining = second.open();
    // Moves a request's expiry one second into the past. The row is found by the request id that
    // is decoded from its pairing code.
    const auto age = [](const QString& code) {
        execSql("update public.pw_pairings set expires_at = now() - interval '1 second' where id = $1::uuid",
                {decodePairingCode(code).requestId});
    };
    const std::string expired = "BackendError 400 P0001 approval_expired";

    // The request is approved first and aged after, so the claim is refused and no master key
    // arrives.
    const QString approved = QString::fromStdString(finish(joining.requestApproval()));
    finish(approver.approve(approved));
    age(approved);
    EXPECT_EQ(describe(failureOf(joining.claim(approved))), expired);
    EXPECT_FALSE(joining.hasMasterKey());

    const QString pending = QString::fromStdString(finish(joining.requestApproval()));
    // Before ageing, a pending request can still be inspected and shows the joining device's host
    // name.
    EXPECT_EQ(finish(approver.inspectApproval(pending)).value("name", ""), "laptop-b");
    age(pending);
    EXPECT_EQ(describe(failureOf(approver.inspectApproval(pending))), expired);
    EXPECT_EQ(describe(failureOf(approver.approve(pending))), expired);
    EXPECT_EQ(describe(failureOf(joining.claim(pending))), expired);

    // A fresh request still goes through.
    const QString fresh = QString::fromStdString(finish(joining.requestApproval()));
    finish(approver.approve(fresh));
    // The claim of a request that was never aged succeeds.
    EXPECT_TRUE(finish(joining.claim(fresh)));
}
