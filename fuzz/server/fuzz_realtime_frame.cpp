// Any text as a realtime frame, in protocol versions 1.0.0 and 2.0.0: the session answers with well-formed frames
// or not at all, and nothing escapes it (the server runs it on a worker thread, where an exception would end the
// process). Input that is JSON is also put in every place of a well-formed join, so values of the wrong type reach
// the join's own reading. Without the database: frames that would need it carry a valid token, which no input here
// has.
#include "auth/jwt.h"
#include "auth/sessions.h"
#include "db/pg_pool.h"
#include "realtime/realtime_hub.h"
#include "realtime/realtime_session.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Frames reach 256 KiB on worker threads of 8 MiB of stack. Inputs here stay within 4 KiB, so each runs on a
// thread with as much stack for its size (the sanitisers' larger frames make that stricter still): stack use that
// grows with the input's nesting shows up as an overflow.
constexpr std::size_t stackBytes = 128 * 1024;

class RecordingPeer : public pws::WebSocketPeer {
public:
    void send(std::string text) override { sent.push_back(std::move(text)); }
    void close() override {}
    std::vector<std::string> sent;
};

bool wellFormed(const pw::Json& frame, bool arrays)
{
    if (arrays)
        return frame.is_array() && frame.size() == 5 && frame[2].is_string() && frame[3].is_string();
    return frame.is_object() && frame.size() == 4 && frame.contains("topic") && frame.contains("event")
        && frame.contains("payload") && frame.contains("ref");
}

void answer(const std::string& frame, bool arrays)
{
    static const pws::Jwt jwt(pw::SecretBytes::copyOf(std::string_view("a fixed secret for fuzzing, 32 bytes or more")));
    static const pws::Sessions sessions(jwt, "http://127.0.0.1/auth/v1", 3600);
    static pws::PgPool pool("host=/nonexistent port=1 connect_timeout=1", 1);
    static pws::RealtimeHub hub;
    const auto peer = std::make_shared<RecordingPeer>();
    const auto session = std::make_shared<pws::RealtimeSession>(peer, hub, sessions, pool, arrays);
    session->onText(frame);
    session->onClose();
    for (const auto& text : peer->sent) {
        if (!wellFormed(pw::parseJson(text), arrays)) {
            std::fprintf(stderr, "fuzz_realtime_frame: malformed answer %s\n", text.c_str());
            std::abort();
        }
    }
}

// A join in protocol version 1.0.0 with `value` at `place` (a JSON pointer into the message).
std::string joinWith(const pw::Json& value, const char* place)
{
    pw::Json join = {{"topic", "realtime:pemberwick:00000000-0000-4000-8000-000000000000"},
                     {"event", "phx_join"},
                     {"payload",
                      {{"config",
                        {{"postgres_changes",
                          pw::Json::array({{{"event", "*"}, {"schema", "public"}, {"table", "pw_signals"},
                                            {"filter", "user_id=eq.00000000-0000-4000-8000-000000000000"}}})}}},
                       {"access_token", "x"}}},
                     {"ref", "1"},
                     {"join_ref", "1"}};
    join[pw::Json::json_pointer(place)] = value;
    return pw::compactJson(join);
}

void* answerAll(void* frame)
{
    const std::string& text = *static_cast<const std::string*>(frame);
    answer(text, false);
    answer(text, true);
    pw::Json value;
    try {
        value = pw::parseJson(text);
    } catch (const std::exception&) {
        return nullptr;
    }
    for (const char* place :
         {"/topic", "/event", "/ref", "/join_ref", "/payload", "/payload/config", "/payload/access_token",
          "/payload/config/postgres_changes", "/payload/config/postgres_changes/0",
          "/payload/config/postgres_changes/0/schema", "/payload/config/postgres_changes/0/table",
          "/payload/config/postgres_changes/0/filter", "/payload/config/postgres_changes/0/event"})
        answer(joinWith(value, place), false);
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string frame(reinterpret_cast<const char*>(data), size);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, answerAll, &frame) != 0)
        std::abort();
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return 0;
}
