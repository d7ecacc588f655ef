// Requests that are malformed, ambiguous or hostile at the HTTP level: each gets one clear refusal and the
// connection ends, and nothing of them reaches the log unescaped.
#include "support/backend_client.h"

#include <QFile>

#include <gtest/gtest.h>


using pws::test::BackendClient;
using namespace std::string_literals;

namespace {

// Counts overlapping matches, because each search resumes one past the last match. For example,
// "aa" occurs in "aaaa" 3 times.
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

std::string bodyOf(const std::string& response)
{
    // The body starts after the first blank line; a response whose headers never end yields an
    // empty body.
    const auto end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

// The header line that carries the publishable key, added to requests that should get past the key
// check.
const std::string key = "apikey: " + BackendClient::publishableKey() + "\r\n";
// A second request in the same packet: served only if the first one's end was misread.
const std::string smuggled = "GET /auth/v1/user HTTP/1.1\r\nHost: x\r\n" + key + "\r\n";

} // namespace

TEST(Framing, AmbiguousOrMalformedRequestsAreRefusedOnceAndTheConnectionEnds)
{
    // Has no blank line yet; each case completes the headers itself.
    const std::string post = "POST /rest/v1/rpc/pw_snapshot HTTP/1.1\r\nHost: x\r\n" + key;
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    };
    // The first four cases put the smuggled request after their body. A server that framed the
    // body a different way would answer twice.
    const Case cases[] = {
        {"chunked and a length", post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled, "400"},
        {"another coding and a length", post + "Transfer-Encoding: xchunked\r\nContent-Length: 2\r\n\r\n{}" + smuggled, "400"},
        {"a coding list", post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + smuggled, "400"},
        {"two codings", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled, "400"},
        {"a 20 KB header", "GET /auth/v1/user HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", "431"},
        {"bare line feeds", "GET /auth/v1/user HTTP/1.1\nHost: x\n\n", "400"},
        {"a NUL in a header", "GET /auth/v1/user HTTP/1.1\r\nHost: x\r\nX-A: a\0b\r\n\r\n"s, "400"},
        {"a bad length", "POST /rest/v1/rpc/pw_snapshot HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n", "400"},
    };
    for (const auto& c : cases) {
        const std::string response = BackendClient::raw(c.request);
        // 12 characters: "HTTP/1.1 " plus the three-digit status.
        EXPECT_EQ(response.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.name << ": " << response;
        // A single status line means nothing after the refused request was served.
        EXPECT_EQ(count(response, "HTTP/1.1 "), 1u) << c.name << ": " << response;
        // Even a framing refusal carries a JSON body with a "code" key.
        EXPECT_NE(bodyOf(response).find("\"code\""), std::string::npos) << c.name << ": " << response;
    }
    // Plain chunked requests are still read.
    const std::string chunked = BackendClient::raw(post + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.substr(0, 12), "HTTP/1.1 404") << chunked; // read, and no such call without parameters
}

TEST(Framing, ProcedureNamesThatAreNotTextAnswerNotFound)
{
    // The percent escapes decode to a NUL byte, to bytes that are not valid UTF-8, and to a
    // multi-byte sequence cut short.
    for (const char* name : {"pw_%00snapshot", "pw_%FF%FE", "pw_snap%C3"}) {
        const std::string response = BackendClient::raw(std::string("POST /rest/v1/rpc/") + name
                                                        + " HTTP/1.1\r\nHost: x\r\n" + key
                                                        + "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
        EXPECT_EQ(response.substr(0, 12), "HTTP/1.1 404") << name << ": " << response;
        const pw::Json body = pw::parseJson(bodyOf(response));
        // The refusal has the same shape as the one for any unknown procedure, including its
        // details and hint.
        EXPECT_EQ(body["code"], "PGRST202") << name;
        EXPECT_TRUE(body.contains("details") && body.contains("hint")) << name;
    }
}

TEST(Framing, RequestPathsCannotForgeLogLines)
{
    const std::string forged = "pemberwick-server: listening on http://forged";
    // The path holds an escaped CR LF, then text copying the server's listening line, an escape
    // sequence and a 0xFF byte.
    BackendClient::raw("GET /x%0D%0A" + std::string("pemberwick-server:%20listening%20on%20http://forged")
                       + "%1B%5B2J%FF HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QFile log(QString::fromStdString(BackendClient::fixtureDir() + "/server.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string text = log.readAll().toStdString();
    // The forged text must never start a line of the log, which it would if the CR LF were written
    // raw.
    EXPECT_EQ(text.find("\n" + forged), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    // Each control or non-text byte appears instead as a lower-case \x escape inside the one
    // logged line.
    EXPECT_NE(text.find("/x\\x0d\\x0apemberwick-server: listening on http://forged\\x1b[2J\\xff"), std::string::npos);
}
