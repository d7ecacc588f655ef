// The only translation unit with Boost.Beast: it compiles slowly, so everything else stays out of it.
#include <utility>

#include "net/network_server.h"

#include "log/log_line.h"
#include "net/client_address.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <set>

namespace pws {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Lowers ASCII letters byte by byte; used for header names and the Transfer-Encoding comparison.
std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Also turns '+' into a space, in the path as well as the query. A malformed escape such as "%zz"
// or a trailing "%4" is kept literally, so "a%2Fb+c" gives "a/b c".
std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

HttpRequest describe(const http::request<http::string_body>& request, const std::string& peer,
                     const std::set<std::string>& trustedProxies)
{
    HttpRequest out;
    out.method = std::string(request.method_string());
    const std::string targetText(request.target());
    const std::string_view target = targetText;
    const auto question = target.find('?');
    // Only the text before the first '?' is the path; it is decoded before routing sees it.
    out.path = percentDecode(target.substr(0, question));
    if (question != std::string_view::npos) {
        std::string_view query = target.substr(question + 1);
        while (!query.empty()) {
            const auto amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            const auto equals = pair.find('=');
            // A key without '=' maps to an empty value, and a key given twice keeps its last
            // value.
            out.query[percentDecode(pair.substr(0, equals))] =
                equals == std::string_view::npos ? std::string() : percentDecode(pair.substr(equals + 1));
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        }
    }
    for (const auto& field : request) {
        // A header given more than once is one list, as the protocol defines it.
        std::string& value = out.headers[lower(std::string(field.name_string()))];
        // Two fields "A: x" and "A: y" become the single entry a -> "x, y".
        value += value.empty() ? std::string(field.value()) : ", " + std::string(field.value());
    }
    out.body = request.body();
    out.peer = clientAddress(peer, out.header("x-forwarded-for"), trustedProxies);
    return out;
}

// Runs `work` on a worker thread, where an escaping exception would end the process: it is logged and `onFailure`
// ends what the work belonged to instead.
template <typename Work, typename OnFailure>
void guarded(const char* what, Work&& work, OnFailure&& onFailure)
{
    // An exception from `onFailure` is swallowed, since nothing above the worker thread could
    // catch it.
    try {
        work();
        return;
    } catch (const std::exception& failure) {
        logLine(std::string(what) + " failed: " + failure.what());
    } catch (...) {
        logLine(std::string(what) + " failed");
    }
    try {
        onFailure();
    } catch (...) {
    }
}

// A connection's coroutine ends with its failure, if any: logged here, so one connection's fault ends that
// connection only.
void logFailure(std::exception_ptr failure)
{
    // On success co_spawn passes a null pointer, so there is nothing to log.
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        logLine(std::string("connection failed: ") + error.what());
    } catch (...) {
        logLine("connection failed");
    }
}

} // namespace

// The io context runs on one thread, the one calling run, and owns sockets, timers and `closers`.
// Request handlers and realtime messages run on `workers`.
struct NetworkServer::Impl {
    NetworkHandlers handlers;
    NetworkLimits limits;
    asio::io_context io{1};
    asio::thread_pool workers;
    tcp::acceptor acceptor{io};
    std::atomic<bool> stopping{false};
    std::map<std::uint64_t, std::function<void()>> closers; // io thread only
    std::uint64_t nextConnection = 0;
    // Owns the repeating timer chains so they live as long as the server; each chain refers to
    // itself only weakly.
    std::vector<std::shared_ptr<std::function<void()>>> periodic;

    Impl(std::size_t workerCount, NetworkHandlers h, NetworkLimits l)
        : handlers(std::move(h)), limits(l), workers(workerCount)
    {
    }

    // A connection's closer for `stop()`, registered exactly as long as the coroutine owning the stream holds it,
    // however that coroutine ends. Io thread only.
    class Tracked {
    public:
        // Ids start at 1 and never repeat, so each connection's erase removes only its own closer.
        Tracked(Impl& impl, std::function<void()> closer) : impl_(&impl), id_(++impl.nextConnection)
        {
            impl.closers.emplace(id_, std::move(closer));
        }
        Tracked(const Tracked&) = delete;
        Tracked& operator=(const Tracked&) = delete;
        ~Tracked() { release(); }
        // Can be called more than once. A connection that passes its stream to the WebSocket path
        // releases here, and that path registers its own closer.
        void release()
        {
            if (impl_)
                impl_->closers.erase(id_);
            impl_ = nullptr;
        }

    private:
        Impl* impl_;
        std::uint64_t id_;
    };

    asio::awaitable<void> accept();
    asio::awaitable<void> serveHttp(tcp::socket socket);
    asio::awaitable<void> refuse(beast::tcp_stream& stream, http::status status, const char* code,
                                 const char* message);
    asio::awaitable<void> serveWebSocket(beast::tcp_stream stream, http::request<http::string_body> request,
                                         HttpRequest info);
};

// A WebSocket with a bounded queue of outgoing frames; a peer that does not read is dropped, not buffered.
class WebSocketConnection : public WebSocketPeer, public std::enable_shared_from_this<WebSocketConnection> {
public:
    WebSocketConnection(beast::tcp_stream stream, asio::io_context& io) : stream_(std::move(stream)), io_(io) {}

    websocket::stream<beast::tcp_stream>& stream() { return stream_; }

    // All queue state is touched only on the io thread; posting makes send callable from any
    // thread, and the shared pointer keeps the connection alive until the post runs.
    void send(std::string text) override
    {
        asio::post(io_, [self = shared_from_this(), text = std::move(text)]() mutable { self->enqueue(std::move(text)); });
    }

    // A close requested during a write waits until the queue has drained, so queued frames still
    // go out before the close frame.
    void close() override
    {
        asio::post(io_, [self = shared_from_this()] {
            self->closing_ = true;
            if (!self->writing_)
                self->finish();
        });
    }

    // Cuts the TCP connection without a close handshake; the pending read in serveWebSocket then
    // fails and ends that loop.
    void drop()
    {
        beast::error_code ignored;
        beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(stream_).close();
    }

private:
    // 4 << 20 is 4,194,304 bytes of unsent text per peer.
    static constexpr std::size_t maxQueuedBytes = 4 << 20;

    void enqueue(std::string text)
    {
        if (closing_ || closed_)
            return;
        // The size is added before the check, so one message larger than the limit drops the peer
        // by itself.
        queuedBytes_ += text.size();
        if (queuedBytes_ > maxQueuedBytes) {
            drop();
            return;
        }
        queue_.push_back(std::move(text));
        if (!writing_)
            writeNext();
    }

    // Only one async_write may be outstanding on a WebSocket stream, so frames go out one at a
    // time from the front of the queue.
    void writeNext()
    {
        if (queue_.empty()) {
            writing_ = false;
            if (closing_)
                finish();
            return;
        }
        writing_ = true;
        stream_.text(true);
        // The front element stays in the deque until the write completes. push_back on a deque
        // leaves references to existing elements valid, so the buffer handed to the write remains
        // valid.
        stream_.async_write(asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->queuedBytes_ -= self->queue_.front().size();
            self->queue_.pop_front();
            // After a failed write the unsent frames are discarded; the read side sees the failure
            // and ends the session.
            if (ec) {
                self->writing_ = false;
                self->queue_.clear();
                self->queuedBytes_ = 0;
                return;
            }
            self->writeNext();
        });
    }

    // `closed_` ensures the close handshake starts only once, whichever of close and writeNext
    // reaches here first.
    void finish()
    {
        if (closed_)
            return;
        closed_ = true;
        stream_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
    }

    websocket::stream<beast::tcp_stream> stream_;
    asio::io_context& io_;
    std::deque<std::string> queue_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool closing_ = false;
    bool closed_ = false;
};

// Runs on the io thread until the acceptor is closed by stop.
asio::awaitable<void> NetworkServer::Impl::accept()
{
    for (;;) {
        beast::error_code ec;
        tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            if (stopping || ec == asio::error::operation_aborted)
                co_return;
            // Other accept errors skip that attempt and the loop accepts again.
            continue;
        }
        // Each connection gets its own coroutine on the io thread; its failure is logged and ends
        // only that connection.
        asio::co_spawn(io, serveHttp(std::move(socket)), logFailure);
    }
}

namespace {

http::response<http::string_body> jsonAnswer(http::status status, std::string body, unsigned version)
{
    http::response<http::string_body> response{status, version};
    response.set(http::field::content_type, "application/json");
    response.body() = std::move(body);
    return response;
}

// A handler's answer that Beast refuses to carry (a header it cannot write) becomes a 500 rather than the end of the
// connection without an answer.
http::response<http::string_body> toBeast(HttpResponse answer, unsigned version)
{
    try {
        http::response<http::string_body> response{static_cast<http::status>(answer.status), version};
        for (const auto& [name, value] : answer.headers)
            response.set(name, value);
        response.body() = std::move(answer.body);
        return response;
    } catch (const std::exception& failure) {
        logLine(std::string("answer failed: ") + failure.what());
    }
    return jsonAnswer(http::status::internal_server_error,
                      R"({"code":"unexpected_failure","message":"Unexpected failure."})", version);
}

// Why a request that Beast parsed must still be refused: a body length given twice over (the way requests are
// smuggled past a proxy that reads the other one) or a coding we do not speak.
const char* framingFault(const http::request_parser<http::string_body>& parser)
{
    // Checked after the header is read and before the body, so a conflicting request is refused
    // before any body byte is parsed.
    const auto& header = parser.get();
    const auto codings = header.count(http::field::transfer_encoding);
    if (codings == 0)
        return nullptr;
    if (header.count(http::field::content_length) > 0)
        return "Transfer-Encoding and Content-Length together";
    // The value must be exactly "chunked" in any case; a list such as "gzip, chunked" or a second
    // Transfer-Encoding field is refused.
    if (codings > 1 || lower(std::string(header[http::field::transfer_encoding])) != "chunked")
        return "Transfer-Encoding other than chunked";
    return nullptr;
}

// Whether a read failure is the peer going away or idling, which gets no answer.
bool peerGone(const beast::error_code& ec)
{
    // Any error outside Beast's HTTP error category counts as the peer gone, so only HTTP parse
    // errors get a 400 answer.
    return ec == http::error::end_of_stream || ec == http::error::partial_message || ec == beast::error::timeout
        || ec == asio::error::operation_aborted || ec == asio::error::connection_reset || ec == asio::error::eof
        || ec == asio::error::broken_pipe || ec.category() != http::make_error_code(http::error::bad_target).category();
}

} // namespace

// Always answers as HTTP/1.1 with Connection: close. Callers pass fixed text without quotes, which
// is why the JSON can be built by concatenation.
asio::awaitable<void> NetworkServer::Impl::refuse(beast::tcp_stream& stream, http::status status, const char* code,
                                                  const char* message)
{
    auto response =
        jsonAnswer(status, std::string(R"({"code":")") + code + R"(","message":")" + message + R"("})", 11);
    response.keep_alive(false);
    response.prepare_payload();
    beast::error_code ec;
    stream.expires_after(std::chrono::seconds(5));
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
    // Read what the client still sends until it closes, so the answer is not lost to a reset.
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    // Reads and discards until the peer closes, an error occurs or the two-second deadline passes,
    // whichever is first.
    char scratch[4096];
    stream.expires_after(std::chrono::seconds(2));
    while (!ec)
        co_await stream.async_read_some(asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
}

asio::awaitable<void> NetworkServer::Impl::serveHttp(tcp::socket socket)
{
    beast::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    // An empty peer means the remote endpoint could not be read, for example when the socket was
    // already reset.
    const std::string peer = ec ? std::string() : normalAddress(endpoint.address().to_string());
    beast::tcp_stream stream(std::move(socket));
    // The closer refers to `stream` by reference. `tracked` is declared after the stream and so
    // destroyed before it, which keeps that reference valid for as long as the closer is
    // registered.
    Tracked tracked(*this, [&stream] { beast::get_lowest_layer(stream).socket().close(); });
    beast::flat_buffer buffer;
    for (;;) {
        // A new parser is made per request, but `buffer` persists, so bytes of a pipelined next
        // request that were already read are not lost.
        http::request_parser<http::string_body> parser;
        parser.body_limit(limits.maxBodyBytes);
        parser.header_limit(16 * 1024);
        // One deadline covers both the header and the body read.
        stream.expires_after(std::chrono::seconds(limits.idleSeconds));
        co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        if (!ec) {
            if (const char* fault = framingFault(parser)) {
                co_await refuse(stream, http::status::bad_request, "bad_request", fault);
                break;
            }
            co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        }
        if (ec == http::error::body_limit) {
            co_await refuse(stream, http::status::payload_too_large, "request_too_large",
                            "The request body is too large.");
            break;
        }
        if (ec == http::error::header_limit) {
            co_await refuse(stream, http::status::request_header_fields_too_large, "request_too_large",
                            "The request header is too large.");
            break;
        }
        // Malformed requests get a 400 and the connection ends; a vanished peer gets no answer.
        if (ec && !peerGone(ec)) {
            co_await refuse(stream, http::status::bad_request, "bad_request", "The request is malformed.");
            break;
        }
        if (ec)
            break;
        http::request<http::string_body> request = parser.release();
        HttpRequest info = describe(request, peer, limits.trustedProxies);

        // A refused upgrade is answered and then closed, since the connection was meant to switch
        // protocols.
        if (websocket::is_upgrade(request)) {
            if (!stopping && handlers.acceptsWebSocket(info)) {
                // The HTTP closer is removed because the stream is moved away; the WebSocket path
                // registers its own closer after the handshake.
                tracked.release();
                // The WebSocket stream applies its own idle timeout from here on.
                stream.expires_never();
                co_await serveWebSocket(std::move(stream), std::move(request), std::move(info));
                co_return;
            }
            auto refused = jsonAnswer(http::status::unauthorized, R"({"message":"Invalid API key"})", request.version());
            refused.keep_alive(false);
            refused.prepare_payload();
            co_await http::async_write(stream, refused, asio::redirect_error(asio::use_awaitable, ec));
            break;
        }

        // Exceptions thrown while starting the handler or while awaiting it both end in the 500
        // below, so a handler fault never ends the connection without an answer.
        auto handle = [this, info = std::move(info)]() mutable -> asio::awaitable<HttpResponse> {
            try {
                auto answer = handlers.http(std::move(info));
                co_return co_await std::move(answer);
            } catch (const std::exception& failure) {
                logLine(std::string("request failed: ") + failure.what());
            } catch (...) {
                logLine("request failed");
            }
            co_return HttpResponse::json(500, R"({"code":"unexpected_failure","message":"Unexpected failure."})");
        };
        // No deadline while a worker handles the request; a fresh one is set before the write.
        stream.expires_never();
        // The handler runs on the worker pool, and this coroutine resumes on its own io executor
        // for the write.
        HttpResponse answer = co_await asio::co_spawn(workers, std::move(handle), asio::use_awaitable);

        http::response<http::string_body> response = toBeast(std::move(answer), request.version());
        // Once stop has begun, answers carry Connection: close and the loop ends after this write.
        response.keep_alive(request.keep_alive() && !stopping);
        response.prepare_payload();
        stream.expires_after(std::chrono::seconds(limits.idleSeconds));
        co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
        if (ec || !response.keep_alive())
            break;
    }
    // Reached on every exit except the WebSocket hand-over, which returns directly.
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

asio::awaitable<void> NetworkServer::Impl::serveWebSocket(beast::tcp_stream stream,
                                                          http::request<http::string_body> request, HttpRequest info)
{
    auto connection = std::make_shared<WebSocketConnection>(std::move(stream), io);
    auto& ws = connection->stream();
    // Beast's suggested server timeouts with the configured idle time. Without keep-alive pings, a
    // peer silent for that long is closed rather than probed.
    websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(limits.webSocketIdleSeconds);
    timeouts.keep_alive_pings = false;
    ws.set_option(timeouts);
    ws.read_message_max(limits.maxFrameBytes);
    beast::error_code ec;
    co_await ws.async_accept(request, asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
        co_return;
    // A null session means the handler declined; the connection is then closed without any message
    // being read.
    auto session = handlers.openWebSocket(connection, info);
    if (!session) {
        connection->close();
        co_return;
    }
    const Tracked tracked(*this, [connection] { connection->close(); });
    // A strand over the worker pool runs one session's messages in arrival order, one at a time,
    // off the io thread.
    auto strand = asio::make_strand(workers);
    beast::flat_buffer buffer;
    for (;;) {
        co_await ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
            break;
        // Binary frames are read and discarded.
        if (ws.got_text()) {
            std::string text = beast::buffers_to_string(buffer.data());
            asio::post(strand, [session, connection, text = std::move(text)] {
                // A message that throws closes this connection only.
                guarded("realtime message", [&] { session->onText(text); }, [&] { connection->close(); });
            });
        }
        // The buffer is reused for the next message, so it must be emptied after each one.
        buffer.consume(buffer.size());
    }
    // Posted to the same strand after every message, so onClose runs after all pending onText
    // calls.
    asio::post(strand, [session] { guarded("realtime close", [&] { session->onClose(); }, [] {}); });
}

// Throws if the address is not an IP literal or the bind fails, so a misconfigured listener ends
// startup. reuse_address lets a restart bind while old sockets of the port linger.
NetworkServer::NetworkServer(const std::string& address, unsigned short port, std::size_t workers,
                             NetworkHandlers handlers, NetworkLimits limits)
    : impl_(std::make_unique<Impl>(workers, std::move(handlers), limits))
{
    const tcp::endpoint endpoint(asio::ip::make_address(address), port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(asio::socket_base::max_listen_connections);
}

NetworkServer::~NetworkServer()
{
    // Waits for work still queued on the worker pool before the Impl goes.
    impl_->workers.join();
}

// Reports the bound port, which differs from the configured one when port 0 was given.
unsigned short NetworkServer::port() const { return impl_->acceptor.local_endpoint().port(); }

void NetworkServer::run()
{
    asio::co_spawn(impl_->io, impl_->accept(), asio::detached);
    // Returns only after io.stop in the stop sequence, then lets queued handler work finish.
    impl_->io.run();
    impl_->workers.join();
}

void NetworkServer::stop()
{
    // Posted so the work runs on the io thread, where `closers` may be touched; stop may itself be
    // called from any thread.
    asio::post(impl_->io, [impl = impl_.get()] {
        impl->stopping = true;
        beast::error_code ignored;
        impl->acceptor.close(ignored);
        // Iterates over a copy so a closer that ends its connection and erases its entry cannot
        // disturb the loop.
        const auto closers = impl->closers;
        for (const auto& [id, close] : closers)
            close();
        // Connections get a grace period to end; whatever is left then is cut off.
        auto timer = std::make_shared<asio::steady_timer>(impl->io);
        // Polls every 100 ms up to 50 times, about five seconds, and stops the io loop early once
        // every connection has ended.
        auto check = std::make_shared<std::function<void(int)>>();
        *check = [impl, timer, weakCheck = std::weak_ptr(check)](int left) {
            if (impl->closers.empty() || left == 0) {
                impl->io.stop();
                return;
            }
            timer->expires_after(std::chrono::milliseconds(100));
            timer->async_wait([weakCheck, left](beast::error_code) {
                if (auto next = weakCheck.lock())
                    (*next)(left - 1);
            });
        };
        // The stored function does nothing; its capture holds the check chain until the server is
        // destroyed.
        impl->periodic.push_back(std::make_shared<std::function<void()>>([check] { (void)check; }));
        (*check)(50);
    });
}

// The first run comes `seconds` after the call. The timer is re-armed as soon as the task is
// posted, not when it finishes, so a task slower than its period can overlap its next run.
// Re-arming stops once the server is stopping or the timer reports an error.
void NetworkServer::every(int seconds, std::function<void()> task)
{
    auto timer = std::make_shared<asio::steady_timer>(impl_->io);
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [impl = impl_.get(), timer, seconds, task = std::move(task), weakTick = std::weak_ptr(tick)] {
        timer->expires_after(std::chrono::seconds(seconds));
        timer->async_wait([impl, task, weakTick](beast::error_code ec) {
            if (ec || impl->stopping)
                return;
            // Runs on the worker pool; a failure is logged and the schedule continues.
            asio::post(impl->workers, [task] { guarded("periodic task", task, [] {}); });
            if (auto next = weakTick.lock())
                (*next)();
        });
    };
    impl_->periodic.push_back(tick); // the server keeps the chain alive; the chain holds it weakly
    asio::post(impl_->io, [tick] { (*tick)(); });
}

} // namespace pws
