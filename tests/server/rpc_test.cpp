/*
 * Drives the server's remote procedures over plain HTTP with BackendClient and checks what each
 * call answers. The tests cover vault reads and writes as the calling account, the error body a
 * refused call carries, which routes and tokens are accepted, how the server copes with oversized,
 * malformed and stalled requests, the signed challenge a new device needs to recover, and that a
 * refused mutation leaves nothing behind. Each test gets its own fixture: a fresh account, a token
 * and a random device id. Within a test the calls run in order, and later calls rely on what
 * earlier ones stored.
 */
#include "core/security/vault_crypto.h"
#include "support/backend_client.h"

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QUuid>

#include <functional>

using pws::test::Answer;
using pws::test::BackendClient;

namespace {

// Each test starts with a confirmed, signed-in account of its own; signedIn throws if sign-up,
// confirmation or sign-in fails, which fails the test before its body runs.
class RemoteProcedures : public ::testing::Test {
protected:
    // Every test is a new device: a device id belongs to one account.
    const std::string device = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // Members are built in declaration order, and that order is needed: account is signed in
    // through client, and token is read from account, so moving client below them would use it
    // before it exists.
    BackendClient client;
    pw::Json account = client.signedIn();
    std::string token = account["access_token"];
};

} // namespace

TEST_F(RemoteProcedures, CallsRunAsTheCallerAndAnswerJsonOrTheDatabaseError)
{
    // Before initialize the vault holds nothing for this device, so read succeeds and answers the
    // JSON literal null rather than an error.
    const Answer none = client.post("/rest/v1/rpc/pw_vault", {{"p_device", device}, {"p_action", "read"}, {"p_data", pw::Json::object()}}, token);
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(none.body, "null");

    // Filler keys of 44 characters, the length standard Base64 gives 32 bytes; the test only needs
    // values the server accepts and hands back on read.
    const pw::Json keys = {{"exchange", std::string(43, 'A') + "="}, {"signing", std::string(43, 'B') + "="}};
    const pw::Json envelope = {{"v", 1}, {"n", "AAAAAAAAAAAAAAAA"}, {"c", "AAAA"}, {"t", "AAAAAAAAAAAAAAAAAAAAAA=="}, {"salt", std::string(43, 'C') + "="}};
    const pw::Json data = {{"name", "desk"}, {"platform", "linux"}, {"envelope", envelope}, {"public_keys", keys}};
    // Any 2xx status counts as success here; the exact code is not pinned.
    EXPECT_LT(client.post("/rest/v1/rpc/pw_vault", {{"p_device", device}, {"p_action", "initialize"}, {"p_data", data}}, token).status, 300);
    // Initializing a second time is refused with 400 and the raised-exception code P0001, and the
    // body still carries all four error fields, details and hint included.
    const Answer again = client.post("/rest/v1/rpc/pw_vault", {{"p_device", device}, {"p_action", "initialize"}, {"p_data", data}}, token);
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.json()["code"], "P0001");
    EXPECT_EQ(again.json()["message"], "version_conflict");
    EXPECT_TRUE(again.json().contains("details"));
    EXPECT_TRUE(again.json().contains("hint"));
    // The public keys come back exactly as initialize sent them.
    const Answer read = client.post("/rest/v1/rpc/pw_vault", {{"p_device", device}, {"p_action", "read"}, {"p_data", pw::Json::object()}}, token);
    EXPECT_EQ(read.json()["public_keys"]["exchange"], keys["exchange"]);
    EXPECT_EQ(read.json()["public_keys"]["signing"], keys["signing"]);

    // A fixed device id that this account never registered: pw_snapshot answers 403 with 42501 and
    // device_required instead of data.
    const Answer otherDevice = client.post("/rest/v1/rpc/pw_snapshot", {{"p_device", "16fd2706-8baf-433b-82eb-8c7fada847da"}, {"p_revision", nullptr}}, token);
    EXPECT_EQ(otherDevice.status, 403);
    EXPECT_EQ(otherDevice.json()["code"], "42501");
    EXPECT_EQ(otherDevice.json()["message"], "device_required");
}

TEST_F(RemoteProcedures, OnlyPwFunctionsOfPublicCanBeCalledAndOnlyWithAValidToken)
{
    // One row per request: a name for failure messages, the answer already received, and the
    // status and code it must carry.
    struct Case {
        const char* name;
        Answer answer;
        int status;
        const char* code;
    };
    const pw::Json snapshot = {{"p_device", device}, {"p_revision", nullptr}};
    // Every request is sent while the array is built, in the listed order, before any expectation
    // is checked. Names outside the pw_ prefix, a schema-qualified name, a name with SQL appended
    // and an extra parameter all get the same 404 PGRST202 as a missing function.
    const Case cases[] = {
        {"unknown", client.post("/rest/v1/rpc/pw_nothing", pw::Json::object(), token), 404, "PGRST202"},
        {"not pw_", client.post("/rest/v1/rpc/version", pw::Json::object(), token), 404, "PGRST202"},
        {"another schema", client.post("/rest/v1/rpc/auth.uid", pw::Json::object(), token), 404, "PGRST202"},
        {"injection", client.post("/rest/v1/rpc/pw_snapshot();drop table auth.users;--", snapshot, token), 404, "PGRST202"},
        {"unknown parameter", client.post("/rest/v1/rpc/pw_snapshot", {{"p_device", device}, {"p_other", 1}}, token), 404, "PGRST202"},
        {"no token", client.post("/rest/v1/rpc/pw_snapshot", snapshot), 401, "42501"},
        {"bad token", client.post("/rest/v1/rpc/pw_snapshot", snapshot, "x.y.z"), 401, "PGRST301"},
        {"algorithm of another type", client.post("/rest/v1/rpc/pw_snapshot", snapshot, "eyJhbGciOltdfQ.e30.x"), 401, "PGRST301"},
        {"not JSON", client.request("POST", "/rest/v1/rpc/pw_snapshot", "[1", {{"Authorization", "Bearer " + token}}), 400, "PGRST102"},
    };
    // The case name and body go into the failure message, since every row runs the same two
    // checks.
    for (const auto& c : cases) {
        EXPECT_EQ(c.answer.status, c.status) << c.name << ": " << c.answer.body;
        EXPECT_EQ(c.answer.json()["code"], c.code) << c.name;
    }
    // A signed-out session's tokens stop working at once, before they expire.
    ASSERT_EQ(client.request("POST", "/auth/v1/logout?scope=local", {}, {{"Authorization", "Bearer " + token}}).status, 204);
    EXPECT_EQ(client.post("/rest/v1/rpc/pw_snapshot", snapshot, token).status, 401);
}

TEST_F(RemoteProcedures, OversizedBodiesAndGarbageDoNotHurtTheServer)
{
    // 2 << 20 is 2,097,152 bytes of spaces, sent with a valid token so only the size can cause the
    // refusal.
    const Answer large = client.request("POST", "/rest/v1/rpc/pw_snapshot", std::string(2 << 20, ' '),
                                        {{"Authorization", "Bearer " + token}});
    // Refused: with 413, or by closing the connection while the client is still sending.
    EXPECT_TRUE(large.status == 413 || large.status == 0) << large.status;

    // Each input goes out on a connection of its own and its answer is not checked; what matters
    // is that the server still serves the requests that follow. The last one is a chunked body
    // whose size line is not hexadecimal.
    for (const char* garbage : {"GARBAGE\r\n\r\n", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n",
                                "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", "POST /rest/v1/rpc/pw_snapshot HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"}) {
        QTcpSocket socket;
        // The fixture server's port comes as a string from the build definition
        // PEMBERWICK_TEST_SERVER_PORT.
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(std::stoi(PEMBERWICK_TEST_SERVER_PORT)));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(garbage);
        socket.waitForBytesWritten(2000);
        // Gives the server up to two seconds to answer or close before this side closes; the
        // result is ignored.
        socket.waitForReadyRead(2000);
        socket.close();
    }
    // 200,000 nested arrays as the value of p_device, about 400 KB; the server must reject it with
    // 400 and keep running.
    const std::string deep = R"({"p_revision":1,"p_device":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
    EXPECT_EQ(client.request("POST", "/rest/v1/rpc/pw_snapshot", deep, {{"Authorization", "Bearer " + token}}).status, 400);

    // Clients that stall half-way through a request hold nobody else up.
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    // Forty connections each declare a 100-byte body but send only its first byte, then stay open
    // in stalled until the test ends.
    for (int i = 0; i < 40; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(std::stoi(PEMBERWICK_TEST_SERVER_PORT)));
        ASSERT_TRUE(socket->waitForConnected(5000));
        socket->write("POST /rest/v1/rpc/pw_snapshot HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");
        socket->waitForBytesWritten(2000);
        stalled.push_back(std::move(socket));
    }
    // Signs in a second account here, so sign-up, mail confirmation and the read must all succeed
    // while the forty stalled connections are still held.
    EXPECT_EQ(client.post("/rest/v1/rpc/pw_vault", {{"p_device", device}, {"p_action", "read"}, {"p_data", pw::Json::object()}}, client.signedIn()["access_token"]).status, 200);
}

// A password alone cannot add a device: a new one must sign the server's fresh nonce with the account's key.
TEST_F(RemoteProcedures, ANewDeviceRecoversOnlyBySigningItsChallengeWithTheAccountKey)
{
    const pw::VaultCrypto crypto;
    const std::string userId = account["user"]["id"];
    // Two unrelated random keys: the public keys of master are registered below, those of stranger
    // never are.
    const pw::SecretBytes master = crypto.randomKey();
    const pw::SecretBytes stranger = crypto.randomKey();
    const pw::Json envelope = {{"v", 1}, {"n", "AAAAAAAAAAAAAAAA"}, {"c", "AAAA"}, {"t", "AAAAAAAAAAAAAAAAAAAAAA=="}, {"salt", std::string(43, 'C') + "="}};
    // The desk device registers the public keys derived from master and this user's id.
    ASSERT_LT(client.post("/rest/v1/rpc/pw_vault", {{"p_device", device}, {"p_action", "initialize"},
                                                    {"p_data", {{"name", "desk"}, {"platform", "linux"}, {"envelope", envelope},
                                                                {"public_keys", crypto.publicKeys(master.view(), userId)}}}},
                          token).status, 300);
    // Shorthand for a pw_vault call with this account's token on a chosen device id, so laptop and
    // other can be used without registering them first.
    const auto vault = [&](const std::string& on, const char* action, pw::Json data) {
        return client.post("/rest/v1/rpc/pw_vault", {{"p_device", on}, {"p_action", action}, {"p_data", std::move(data)}}, token);
    };
    // Asks for a recover_challenge on the given device and keeps only the nonce from the answer.
    const auto challenge = [&](const std::string& on) { return vault(on, "recover_challenge", pw::Json::object()).json()["nonce"].get<std::string>(); };
    const pw::Json details = {{"name", "laptop"}, {"platform", "linux"}};
    // Copies details and adds the nonce and signature, so each case starts from the same name and
    // platform.
    const auto withProof = [&](std::string nonce, pw::Json signature) {
        pw::Json data = details;
        data["nonce"] = std::move(nonce);
        data["signature"] = std::move(signature);
        return data;
    };

    // Two fresh ids, neither registered: laptop is the one recovering, other only lends its nonce
    // or is named in a signature.
    const std::string laptop = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const std::string other = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    struct Case {
        const char* name;
        std::function<pw::Json()> data;
    };
    // Each case builds its data only when called, so its challenge is requested inside the loop,
    // right before the recover it belongs to. The last case still asks for a challenge, so one is
    // pending, yet sends an empty nonce and an array as signature.
    const Case refused[] = {
        {"the password alone", [&] { return details; }},
        {"another key", [&] { const std::string n = challenge(laptop); return withProof(n, crypto.recoveryProof(stranger.view(), userId, laptop, n)); }},
        {"another device's nonce", [&] { const std::string n = challenge(other); return withProof(n, crypto.recoveryProof(master.view(), userId, laptop, n)); }},
        {"signed for another device", [&] { const std::string n = challenge(laptop); return withProof(n, crypto.recoveryProof(master.view(), userId, other, n)); }},
        {"a signature of another type", [&] { return withProof(challenge(laptop), 12); }},
        {"a nonce of another type", [&] { challenge(laptop); return withProof("", pw::Json::array()); }},
    };
    // All six refusals must carry the same message, whatever part of the proof was wrong.
    for (const auto& c : refused) {
        const Answer answer = vault(laptop, "recover", c.data());
        EXPECT_EQ(answer.status, 400) << c.name << ": " << answer.body;
        EXPECT_EQ(answer.json()["message"], "proof_invalid") << c.name;
    }
    // A fresh challenge after the refusals, signed with master for this user, the laptop and this
    // nonce: the combination in which each case above changed one part.
    const std::string nonce = challenge(laptop);
    const Answer recovered = vault(laptop, "recover", withProof(nonce, crypto.recoveryProof(master.view(), userId, laptop, nonce)));
    EXPECT_LT(recovered.status, 300) << recovered.body;
    // Registered now: it renames itself without proof, as devices always could.
    EXPECT_LT(vault(laptop, "recover", {{"name", "laptop 2"}, {"platform", "linux"}}).status, 300);
    // Exactly two devices, desk and laptop: the rename added none, and other was never registered
    // by its challenge.
    EXPECT_EQ(vault(laptop, "devices", pw::Json::object()).json().size(), 2u);
}

// A call that fails after it wrote leaves nothing behind: pw_mutate takes the operation id before it refuses, so
// were that kept, the same operation sent again would be answered as done.
TEST_F(RemoteProcedures, ARefusedCallIsRolledBackWholeAndRefusedAgain)
{
    const pw::Json keys = {{"exchange", std::string(43, 'A') + "="}, {"signing", std::string(43, 'B') + "="}};
    const pw::Json envelope = {{"v", 1}, {"n", "AAAAAAAAAAAAAAAA"}, {"c", "AAAA"}, {"t", "AAAAAAAAAAAAAAAAAAAAAA=="}, {"salt", std::string(43, 'C') + "="}};
    ASSERT_LT(client.post("/rest/v1/rpc/pw_vault", {{"p_device", device}, {"p_action", "initialize"},
                                                    {"p_data", {{"name", "desk"}, {"platform", "linux"}, {"envelope", envelope}, {"public_keys", keys}}}},
                          token).status, 300);
    // A fresh random id on each call, so the item's list_id names no existing list and the call is
    // refused with gone.
    const auto newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); };
    // The operation id is made once, so both attempts below send the same p_operation.
    const pw::Json change = {{"p_device", device}, {"p_operation", newId()}, {"p_action", "item_create"},
                             {"p_data", {{"id", newId()}, {"list_id", newId()}, {"base", 0}, {"key_version", 1}, {"envelope", envelope}}}};
    // Sends the identical body twice; each attempt must get the same 400, P0001 and gone.
    for (const char* attempt : {"first", "again"}) {
        const Answer refused = client.post("/rest/v1/rpc/pw_mutate", change, token);
        EXPECT_EQ(refused.status, 400) << attempt << ": " << refused.body;
        EXPECT_EQ(refused.json()["code"], "P0001") << attempt;
        EXPECT_EQ(refused.json()["message"], "gone") << attempt;
    }
}
