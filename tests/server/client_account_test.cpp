// The app's own backend client and Account against the real server: signing up, staying signed in across
// restarts, and one vault shared by devices that join by pairing or by the recovery words.
#include "client_e2e_support.h"

#include "core/common/errors.h"
#include "core/config/device_details.h"
#include "support/backend_client.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

using namespace pw;
using namespace pw::e2e;
using Http = pws::test::BackendClient;

namespace {

std::string keyText(ByteView key) { return std::string(asText(key)); }

Json idOf(const std::string& device)
{
    Json data = Json::object();
    data["id"] = device;
    return data;
}

// The account's devices by id, as the first device's vault lists them.
std::map<std::string, Json> devicesOf(Account& account)
{
    std::map<std::string, Json> byId;
    for (const Json& device : finish(account.vault("devices")))
        byId[device["id"].get<std::string>()] = device;
    return byId;
}

} // namespace

TEST(ClientAccount, SignUpConfirmByMailSignInAndResumeAfterARestart)
{
    const std::string email = Http::uniqueEmail();
    const QString password = QStringLiteral("correct horse battery");
    Device device;
    roomForMail();
    const AuthClient::SignUpResult signedUp = finish(device.auth().signUp(QString::fromStdString(email), password));
    EXPECT_FALSE(signedUp.signedIn);
    EXPECT_EQ(signedUp.user.value("email", ""), email);
    EXPECT_FALSE(device.auth().signedIn());
    EXPECT_EQ(describe(failureOf(device.auth().signIn(QString::fromStdString(email), password))),
              "AuthError 400 email_not_confirmed");

    std::smatch link;
    const std::string mail = Http::lastMailTo(email);
    ASSERT_TRUE(std::regex_search(mail, link, std::regex(R"(http://\S+/auth/v1(/verify\?\S+))"))) << mail;
    // What a browser does with the link: no key, no session. It is sent on to the app, with a code for this device.
    const auto opened = Http().request("GET", "/auth/v1" + link[1].str(), {}, {{"apikey", ""}});
    EXPECT_EQ(opened.status, 303);
    EXPECT_EQ(opened.headers.at("location").rfind("app.pemberwick.pemberwick://auth-callback?code=", 0), 0u);

    finish(device.auth().signIn(QString::fromStdString(email), password));
    ASSERT_TRUE(device.auth().signedIn());
    EXPECT_EQ(device.auth().email(), email);
    EXPECT_EQ(device.auth().userId(), signedUp.user.value("id", ""));
    Account& account = device.open();
    EXPECT_FALSE(finish(account.vaultInfo()).has_value()); // a procedure call on the new session
    const std::string deviceId = account.device();
    const Json stored = device.storedSession();
    ASSERT_TRUE(stored.is_object());

    device.start(); // the app starts again: only the keyring is left
    ASSERT_TRUE(device.auth().signedIn());
    EXPECT_EQ(device.auth().userId(), signedUp.user.value("id", ""));
    EXPECT_EQ(device.storedSession(), stored); // a fresh token is not refreshed for nothing
    EXPECT_EQ(device.open().device(), deviceId);
    EXPECT_FALSE(finish(device.account().vaultInfo()).has_value());
    EXPECT_EQ(finish(device.auth().fetchUser()).value("email", ""), email);
}

TEST(ClientAccount, ASignOutEndsOnlyThisDevicesSession)
{
    const Json account = confirmedAccount();
    Device first;
    first.signIn(account);
    const Json firstSession = first.storedSession();
    Device second;
    second.signIn(account);
    const Json secondSession = second.storedSession();

    finish(first.auth().signOut());
    EXPECT_FALSE(first.auth().signedIn());
    EXPECT_TRUE(first.storedSession().is_null());
    first.start();
    EXPECT_FALSE(first.auth().signedIn());
    first.storeSession(firstSession); // as if the sign-out had not been stored
    first.start();
    EXPECT_EQ(describe(failureOf(first.rpc().rpc(QStringLiteral("pw_vault"), vaultReadParameters(), 10s))),
              "AuthError 400 refresh_token_not_found")
        << "the session signed out of still serves";

    // The other device goes on with its session as if nothing happened.
    EXPECT_TRUE(finish(second.rpc().rpc(QStringLiteral("pw_vault"), vaultReadParameters(), 10s)).is_null());
    EXPECT_TRUE(second.auth().signedIn());
    EXPECT_EQ(second.storedSession(), secondSession);
}

TEST(ClientAccount, DevicesJoinByPairingAndByTheWordsWhichCanBeRenewedAndRevoked)
{
    const Json credentials = confirmedAccount();
    VaultCrypto crypto;

    Device first(fixtureBase(), QStringLiteral("desk-a"));
    first.signIn(credentials);
    Account& a = first.open();
    const SecretBytes words = crypto.recoveryWords();
    finish(a.initialize(words.clone()));
    ASSERT_TRUE(a.hasMasterKey());
    const std::optional<Json> vault = finish(a.vaultInfo());
    ASSERT_TRUE(vault.has_value());
    const Json keys = crypto.publicKeys(a.masterKey(), a.userId());
    EXPECT_EQ((*vault)["public_keys"]["exchange"], keys["exchange"]);
    EXPECT_EQ((*vault)["public_keys"]["signing"], keys["signing"]);
    const std::string master = keyText(a.masterKey());
    EXPECT_EQ(describe(failureOf(a.initialize(crypto.recoveryWords()))), "BackendError 400 P0001 version_conflict");
    EXPECT_EQ(keyText(first.open().masterKey()), master) << "a refused second vault replaced the stored key";
    Account& approver = first.account();

    // A second device joins by pairing: it shows a code, the first device checks and approves it.
    Device second(fixtureBase(), QStringLiteral("laptop-b"));
    second.signIn(credentials);
    Account& b = second.open();
    EXPECT_NE(b.device(), approver.device());
    const QString code = QString::fromStdString(finish(b.requestApproval()));
    EXPECT_FALSE(finish(b.claim(code))) << "claimed before approval";
    const Json shown = finish(approver.inspectApproval(code));
    EXPECT_EQ(shown.value("name", ""), "laptop-b");
    EXPECT_EQ(shown.value("platform", ""), devicePlatform());
    finish(approver.approve(code));
    EXPECT_TRUE(finish(b.claim(code)));
    ASSERT_TRUE(b.hasMasterKey());
    EXPECT_EQ(keyText(b.masterKey()), keyText(approver.masterKey()));
    EXPECT_EQ(describe(failureOf(approver.approve(code))), "BackendError 400 P0001 approval_expired")
        << "a claimed request approved again";
    second.start();
    EXPECT_TRUE(second.open().hasMasterKey()) << "the paired key was not kept in the keyring";

    // A third device joins by the 24 words.
    Device third(fixtureBase(), QStringLiteral("tower-c"));
    third.signIn(credentials);
    Account& c = third.open();
    finish(c.recover(words.clone()));
    EXPECT_EQ(keyText(c.masterKey()), keyText(approver.masterKey()));
    std::map<std::string, Json> devices = devicesOf(c);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[approver.device()].value("name", ""), "desk-a");
    EXPECT_EQ(devices[second.account().device()].value("name", ""), "laptop-b");
    EXPECT_EQ(devices[c.device()].value("name", ""), "tower-c");

    // New words replace the old ones.
    const SecretBytes renewed = crypto.recoveryWords();
    finish(approver.renew(renewed.clone()));
    Device fourth(fixtureBase(), QStringLiteral("spare-d"));
    fourth.signIn(credentials);
    Account& d = fourth.open();
    EXPECT_EQ(describe(failureOf(d.recover(words.clone()))), "CipherAuthError");
    EXPECT_FALSE(d.hasMasterKey());
    EXPECT_EQ(devicesOf(c).size(), 3u) << "old words registered a device";
    finish(d.recover(renewed.clone()));
    EXPECT_EQ(keyText(d.masterKey()), keyText(approver.masterKey()));

    // A revoked device is refused by every procedure that needs a device of the account.
    finish(approver.vault("revoke", idOf(c.device())));
    devices = devicesOf(approver);
    EXPECT_FALSE(devices[c.device()]["revoked_at"].is_null());
    EXPECT_TRUE(devices[d.device()]["revoked_at"].is_null());
    const std::string refused = "BackendError 403 42501 device_required";
    EXPECT_EQ(describe(failureOf(c.vault("devices"))), refused);
    EXPECT_EQ(describe(failureOf(c.renew(crypto.recoveryWords()))), refused);
    EXPECT_EQ(describe(failureOf(c.vault("revoke", idOf(d.device())))), refused);
    EXPECT_EQ(describe(failureOf(c.inspectApproval(QString::fromStdString(finish(d.requestApproval()))))), refused)
        << "re-registering let a revoked device approve";
    EXPECT_EQ(describe(failureOf(c.requestApproval())), "BackendError 400 P0001 invalid_device");
    EXPECT_EQ(devicesOf(d).size(), 4u);
}
