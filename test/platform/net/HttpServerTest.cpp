#include "platform/net/HttpServer.h"

#include "platform/net/detail/HttpRequestParser.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::net::http {

// The server's friend for tests: lowers the thread bound so that queueing shows with two clients.
struct ServerTestHook {
    static void setConnectionThreadBound(Server& server, std::size_t bound) { server.setConnectionThreadBound(bound); }
};

}  // namespace platform::net::http

namespace http = platform::net::http;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

struct Reply {
    int status = 0;
    std::string reason;
    http::Headers headers;
    std::string body;
    std::vector<std::string> chunks;  // a chunked body's chunks, in order

    std::string header(std::string_view name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    bool hasHeader(std::string_view name) const { return headers.count(name) > 0; }
};

// A raw TCP client on 127.0.0.1: sends exact bytes (malformed ones too) and reads replies one at
// a time. Each read gives up after 5 s, so a server that fails to answer or to close fails the
// test instead of hanging it.
class RawClient {
public:
    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const timeval limit{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "connect: " << std::strerror(errno);
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                ADD_FAILURE() << "send: " << std::strerror(errno);
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // The next whole reply; nothing when the connection ends (or 5 s pass) first. `headOnly`: the
    // reply to a HEAD, whose framing headers describe a body that is not sent.
    std::optional<Reply> read(bool headOnly = false) {
        std::optional<Reply> reply = readHead();
        if (!reply || headOnly || reply->status < 200 || reply->status == 204 || reply->status == 304) return reply;
        if (reply->header("Transfer-Encoding") == "chunked") {
            for (;;) {
                std::optional<std::string> chunk = readChunk();
                if (!chunk) return std::nullopt;
                if (chunk->empty()) return reply;
                reply->chunks.push_back(*chunk);
                reply->body += *chunk;
            }
        }
        std::optional<std::string> body =
            reply->hasHeader("Content-Length") ? take(std::stoul(reply->header("Content-Length"))) : readToClose();
        if (!body) return std::nullopt;
        reply->body = std::move(*body);
        return reply;
    }

    std::optional<Reply> readHead() {
        std::optional<std::string> statusLine = line();
        if (!statusLine || statusLine->size() < 12 || statusLine->compare(0, 9, "HTTP/1.1 ") != 0) return std::nullopt;
        Reply reply;
        reply.status = std::stoi(statusLine->substr(9, 3));
        reply.reason = statusLine->substr(std::min<std::size_t>(13, statusLine->size()));
        for (;;) {
            std::optional<std::string> header = line();
            if (!header) return std::nullopt;
            if (header->empty()) return reply;
            const auto colon = header->find(": ");
            if (colon == std::string::npos) return std::nullopt;
            reply.headers.emplace(header->substr(0, colon), header->substr(colon + 2));
        }
    }

    // The next chunk's data; "" for the last chunk (its trailers read too).
    std::optional<std::string> readChunk() {
        std::optional<std::string> sizeLine = line();
        if (!sizeLine || sizeLine->empty()) return std::nullopt;
        const std::size_t size = std::stoul(*sizeLine, nullptr, 16);
        if (size == 0) {
            for (std::optional<std::string> trailer = line(); trailer && !trailer->empty(); trailer = line()) {
            }
            return std::string();
        }
        std::optional<std::string> data = take(size + 2);
        if (!data || data->substr(size) != "\r\n") return std::nullopt;
        data->resize(size);
        return data;
    }

    // What arrives until the server closes; nothing when it keeps the connection open for 5 s.
    std::optional<std::string> readToClose() {
        for (;;) {
            const Fill fill = more();
            if (fill == Fill::closed) return std::exchange(buffer_, std::string());
            if (fill == Fill::timedOut) return std::nullopt;
        }
    }

    // Whether bytes are waiting, without waiting for any.
    bool hasData() {
        pollfd p{fd_, POLLIN, 0};
        return !buffer_.empty() || ::poll(&p, 1, 0) > 0;
    }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    enum class Fill { data, closed, timedOut };

    Fill more() {
        char chunk[64 * 1024];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            return Fill::data;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Fill::timedOut;
        return Fill::closed;
    }

    std::optional<std::string> line() {
        for (;;) {
            const auto end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                std::string text = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return text;
            }
            if (more() != Fill::data) return std::nullopt;
        }
    }

    std::optional<std::string> take(std::size_t size) {
        while (buffer_.size() < size)
            if (more() != Fill::data) return std::nullopt;
        std::string data = buffer_.substr(0, size);
        buffer_.erase(0, size);
        return data;
    }

    int fd_;
    std::string buffer_;
};

std::string get(std::string_view target, std::string_view extraHeaders = "") {
    return "GET "s + std::string(target) + " HTTP/1.1\r\nHost: t\r\n" + std::string(extraHeaders) + "\r\n";
}

std::string post(std::string_view target, std::string_view body, std::string_view extraHeaders = "") {
    return "POST "s + std::string(target) + " HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + std::string(extraHeaders) + "\r\n" + std::string(body);
}

std::string describe(const http::Params& params) {
    std::string out;
    for (const auto& [name, value] : params) out += (out.empty() ? "" : ",") + name + "=" + value;
    return out;
}

// A server on a free loopback port, serving on a thread of its own until the test ends. Tests
// add routes and settings, then start().
struct HttpServerTest : ::testing::Test {
    http::Server server;
    int port = 0;
    std::thread serving;

    void start() {
        port = server.bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        serving = std::thread([this] { server.listenAfterBind(); });
    }
    void TearDown() override {
        server.stop();
        if (serving.joinable()) serving.join();
    }
};

// Routes match the whole decoded path; groups and parameters (in order, '+' and %20 as spaces)
// reach the handler, and every request of the table goes over one kept-alive connection.
TEST_F(HttpServerTest, RoutesByTheWholeDecodedPathWithGroupsAndParams) {
    server.get("/items/([0-9]+)/(\\w+)", [](const http::Request& req, http::Response& res) {
        res.setContent(req.matches[1].str() + "|" + req.matches[2].str() + "|" + req.param("q") + "|" +
                           describe(req.params),
                       "text/plain");
    });
    server.get("/items", [](const http::Request&, http::Response& res) { res.setContent("list", "text/plain"); });
    server.get("/files/(.*)", [](const http::Request& req, http::Response& res) {
        res.setContent(std::to_string(req.matches[1].length()), "text/plain");
    });
    start();

    struct Case {
        const char* name;
        std::string target;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"groups and params", "/items/12/name?q=a+b%20c&q=2&flag&x=%26%3D", 200, "12|name|a b c|flag=,q=a b c,q=2,x=&="},
        {"escaped path", "/items/1%32/na%6De", 200, "12|name||"},
        {"an encoded plus stays", "/items/1/a?q=%2B+", 200, "1|a|+ |q=+ "},
        {"longer than the pattern", "/items/12/name/more", 404, "Not Found"},
        {"shorter than the pattern", "/items/12", 404, "Not Found"},
        {"another route", "/items", 200, "list"},
        {"a long path", "/files/" + std::string(8000, 'a'), 200, "8000"},
    };
    RawClient client(port);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.send(get(c.target));
        std::optional<Reply> reply = client.read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->body, c.body);
    }
}

// Bodies by Content-Length and chunked (extensions and trailers dropped) arrive whole, a
// urlencoded form's fields follow the query's, and each body's framing ends exactly where it
// should: the request sent right behind it in the same bytes is answered too.
TEST_F(HttpServerTest, ReadsBodiesByLengthAndChunkedAndUrlencodedForms) {
    server.post("/echo", [](const http::Request& req, http::Response& res) {
        res.setContent(req.body + "|" + describe(req.params), "text/plain");
    });
    server.get("/ping", [](const http::Request&, http::Response& res) { res.setContent("pong", "text/plain"); });
    start();

    const std::string form = "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n";
    const std::string chunked = "Transfer-Encoding: chunked\r\n";
    struct Case {
        const char* name;
        std::string request;
        std::string body;
    };
    const Case cases[] = {
        {"content length", post("/echo?a=1", "hello"), "hello|a=1"},
        {"empty body", post("/echo", ""), "|"},
        {"chunked", "POST /echo HTTP/1.1\r\n" + chunked + "\r\n5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n",
         "hello world|"},
        {"upper-case chunk size", "POST /echo HTTP/1.1\r\n" + chunked + "\r\nA\r\n0123456789\r\n0\r\n\r\n", "0123456789|"},
        {"form", post("/echo?a=1", "b=x+y%21&c&a=2", form), "b=x+y%21&c&a=2|a=1,a=2,b=x y!,c="},
        {"chunked form", "POST /echo HTTP/1.1\r\n" + form + chunked + "\r\n3\r\nk=v\r\n0\r\n\r\n", "k=v|k=v"},
        {"not a form", post("/echo", "k=v", "Content-Type: text/plain\r\n"), "k=v|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port);
        client.send(c.request + get("/ping"));
        std::optional<Reply> echo = client.read();
        std::optional<Reply> ping = client.read();
        ASSERT_TRUE(echo && ping);
        EXPECT_EQ(echo->status, 200);
        EXPECT_EQ(echo->body, c.body);
        EXPECT_EQ(ping->body, "pong");
    }
}

// A client that asks first is told to go on before it sends the body.
TEST_F(HttpServerTest, AnswersExpectContinueBeforeTheBodyIsSent) {
    server.post("/echo", [](const http::Request& req, http::Response& res) { res.setContent(req.body, "text/plain"); });
    start();
    RawClient client(port);
    client.send("POST /echo HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    std::optional<Reply> interim = client.read();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    client.send("hello");
    std::optional<Reply> reply = client.read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "hello");
}

// HTTP/1.1 stays open unless told to close, HTTP/1.0 closes unless told to stay; the reply says
// which, and a closed connection takes no second request.
TEST_F(HttpServerTest, KeepsConnectionsAliveByVersionAndConnectionHeader) {
    server.get("/", [](const http::Request&, http::Response& res) { res.setContent("root", "text/plain"); });
    start();
    struct Case {
        const char* name;
        const char* version;
        const char* connection;
        bool staysOpen;
        const char* replyConnection;
    };
    for (const Case& c : {Case{"1.1", "HTTP/1.1", "", true, ""},
                          Case{"1.1 close", "HTTP/1.1", "Connection: close\r\n", false, "close"},
                          Case{"1.1 close among others", "HTTP/1.1", "Connection: TE, Close\r\n", false, "close"},
                          Case{"1.0", "HTTP/1.0", "", false, "close"},
                          Case{"1.0 keep-alive", "HTTP/1.0", "Connection: keep-alive\r\n", true, "keep-alive"}}) {
        SCOPED_TRACE(c.name);
        RawClient client(port);
        const std::string request = "GET / "s + c.version + "\r\n" + c.connection + "\r\n";
        client.send(request);
        std::optional<Reply> first = client.read();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->body, "root");
        EXPECT_EQ(first->header("Connection"), c.replyConnection);
        if (c.staysOpen) {
            client.send(request);
            std::optional<Reply> second = client.read();
            ASSERT_TRUE(second);
            EXPECT_EQ(second->body, "root");
        } else {
            EXPECT_EQ(client.readToClose(), "");
        }
    }
}

// Requests sent back to back before any reply are answered in order.
TEST_F(HttpServerTest, AnswersPipelinedRequestsInOrder) {
    server.get("/(\\w+)", [](const http::Request& req, http::Response& res) { res.setContent(req.matches[1], "text/plain"); });
    server.post("/echo", [](const http::Request& req, http::Response& res) { res.setContent(req.body, "text/plain"); });
    start();
    RawClient client(port);
    client.send(get("/a") + post("/echo", "middle") + get("/b") + get("/c", "Connection: close\r\n"));
    for (const char* expected : {"a", "middle", "b", "c"}) {
        std::optional<Reply> reply = client.read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, expected);
    }
    EXPECT_EQ(client.readToClose(), "");
}

// HEAD takes the GET route and gets its headers without the body, for a plain body and for a
// provider (never called); the next reply on the connection is read cleanly after each.
TEST_F(HttpServerTest, AnswersHeadWithTheHeadersOfGet) {
    std::atomic<int> providerCalls = 0;
    std::atomic<int> releases = 0;
    server.get("/plain", [](const http::Request& req, http::Response& res) { res.setContent("body:" + req.method, "text/plain"); });
    server.get("/provided", [&](const http::Request&, http::Response& res) {
        res.setContentProvider(
            3, "text/plain",
            [&](std::size_t, std::size_t, http::DataSink& sink) { return ++providerCalls, sink.write("abc", 3); },
            [&](bool) { ++releases; });
    });
    start();
    RawClient client(port);
    for (const auto& [path, length] : {std::pair{"/plain", "9"}, std::pair{"/provided", "3"}}) {
        SCOPED_TRACE(path);
        client.send("HEAD "s + path + " HTTP/1.1\r\n\r\n");
        std::optional<Reply> head = client.read(true);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, 200);
        EXPECT_EQ(head->header("Content-Length"), length);
        client.send(get("/plain"));
        std::optional<Reply> after = client.read();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->body, "body:GET");
    }
    EXPECT_EQ(providerCalls, 0);
    EXPECT_EQ(releases, 1);
}

// What a handler leaves decides the status: an exception is a 500, no status is 200 with content
// and 404 without; a header that would break the reply's framing is dropped. The connection
// serves on after each.
TEST_F(HttpServerTest, DecidesTheStatusFromWhatTheHandlerLeft) {
    server.get("/throws", [](const http::Request&, http::Response& res) {
        res.setContent("half done", "text/plain");
        throw std::runtime_error("boom");
    });
    server.get("/content", [](const http::Request&, http::Response& res) { res.body = "x"; });
    server.get("/nothing", [](const http::Request&, http::Response&) {});
    server.get("/empty", [](const http::Request&, http::Response& res) { res.status = 204; });
    server.get("/moved", [](const http::Request&, http::Response& res) { res.setRedirect("/there", 303); });
    server.get("/injected", [](const http::Request&, http::Response& res) {
        res.setHeader("X-Bad", "a\r\nX-Evil: 1");
        res.setHeader("Content-Length", "999");
        res.setContent("ok", "text/plain");
    });
    start();
    struct Case {
        const char* path;
        int status;
        std::string body;
    };
    RawClient client(port);
    for (const Case& c : {Case{"/throws", 500, "Internal Server Error"}, Case{"/content", 200, "x"},
                          Case{"/nothing", 404, ""}, Case{"/empty", 204, ""}, Case{"/moved", 303, ""},
                          Case{"/injected", 200, "ok"}}) {
        SCOPED_TRACE(c.path);
        client.send(get(c.path));
        std::optional<Reply> reply = client.read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->body, c.body);
        EXPECT_FALSE(reply->hasHeader("X-Bad") || reply->hasHeader("X-Evil"));
        if (c.status == 303) { EXPECT_EQ(reply->header("Location"), "/there"); }
        if (c.status == 204) { EXPECT_FALSE(reply->hasHeader("Content-Length")); }
    }
}

// The pre-routing handler sees every request first, with the default headers already in place;
// `handled` sends its reply and skips the routes, `unhandled` passes on with what it set.
TEST_F(HttpServerTest, RunsThePreRoutingHandlerFirst) {
    std::atomic<int> routeCalls = 0;
    server.setDefaultHeaders({{"X-Default", "d"}});
    server.setPreRoutingHandler([](const http::Request& req, http::Response& res) {
        res.setHeader("X-Seen-Default", res.headers.count("X-Default") ? "yes" : "no");
        if (req.path == "/throws") throw std::runtime_error("boom");
        if (req.path != "/guarded") return http::Routing::unhandled;
        res.status = 403;
        res.setContent("no", "text/plain");
        return http::Routing::handled;
    });
    server.get("/.*", [&](const http::Request&, http::Response& res) {
        ++routeCalls;
        res.setContent("routed", "text/plain");
    });
    start();
    struct Case {
        const char* path;
        int status;
        const char* body;
        int routeCalls;
    };
    RawClient client(port);
    for (const Case& c : {Case{"/guarded", 403, "no", 0}, Case{"/open", 200, "routed", 1}, Case{"/throws", 500, "Internal Server Error", 1}}) {
        SCOPED_TRACE(c.path);
        client.send(get(c.path));
        std::optional<Reply> reply = client.read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->body, c.body);
        EXPECT_EQ(routeCalls, c.routeCalls);
        if (c.status != 500) { EXPECT_EQ(reply->header("X-Seen-Default"), "yes"); }
    }
}

// Default headers are on every reply (404s and 500s too) unless the handler erased or replaced them.
TEST_F(HttpServerTest, PutsDefaultHeadersOnEveryReplyUnlessTheHandlerChangesThem) {
    server.setDefaultHeaders({{"X-Frame-Options", "DENY"}, {"Cache-Control", "no-store"}});
    server.get("/plain", [](const http::Request&, http::Response& res) { res.setContent("p", "text/plain"); });
    server.get("/erase", [](const http::Request&, http::Response& res) { res.headers.erase("x-frame-options"); });
    server.get("/replace", [](const http::Request&, http::Response& res) { res.setHeader("cache-control", "max-age=5"); });
    server.get("/throws", [](const http::Request&, http::Response&) { throw 1; });
    start();
    struct Case {
        const char* path;
        const char* frameOptions;
        const char* cacheControl;
    };
    RawClient client(port);
    for (const Case& c : {Case{"/plain", "DENY", "no-store"}, Case{"/erase", "", "no-store"},
                          Case{"/replace", "DENY", "max-age=5"}, Case{"/missing", "DENY", "no-store"},
                          Case{"/throws", "DENY", "no-store"}}) {
        SCOPED_TRACE(c.path);
        client.send(get(c.path));
        std::optional<Reply> reply = client.read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header("X-Frame-Options"), c.frameOptions);
        EXPECT_EQ(reply->header("Cache-Control"), c.cacheControl);
        EXPECT_EQ(reply->headers.count("Cache-Control"), 1u);
    }
}

// The logger runs once per request, only after the client could read the reply: it waits for the
// test to have read it, which a logger running before the write would wait for in vain.
TEST_F(HttpServerTest, LogsEachRequestOnceAfterItsReply) {
    std::promise<void> firstReplyRead;
    std::shared_future<void> firstRead = firstReplyRead.get_future().share();
    std::mutex mutex;
    std::vector<std::string> logged;
    std::promise<void> loggedTwo;
    server.get("/items", [](const http::Request&, http::Response& res) { res.setContent("list", "text/plain"); });
    server.setLogger([&](const http::Request& req, const http::Response& res) {
        const bool afterRead = firstRead.wait_for(5s) == std::future_status::ready;
        std::lock_guard lock(mutex);
        logged.push_back(req.method + " " + req.path + " " + std::to_string(res.status) + (afterRead ? "" : " early"));
        if (logged.size() == 2) loggedTwo.set_value();
    });
    start();

    RawClient refused(port);  // refused by the parser: never logged
    refused.send("GET nowhere HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(refused.readToClose());

    RawClient client(port);
    client.send(get("/items"));
    ASSERT_TRUE(client.read());
    firstReplyRead.set_value();
    client.send(get("/missing", "Connection: close\r\n"));
    ASSERT_TRUE(client.read());
    ASSERT_EQ(loggedTwo.get_future().wait_for(5s), std::future_status::ready);
    ASSERT_TRUE(client.readToClose());
    std::lock_guard lock(mutex);
    EXPECT_EQ(logged, (std::vector<std::string>{"GET /items 200", "GET /missing 404"}));
}

// Whatever breaks the grammar or the limits is answered with its status and the connection closed,
// and no handler, pre-routing handler or logger sees it.
TEST_F(HttpServerTest, RefusesMalformedAndOversizedRequestsAndCloses) {
    std::atomic<int> calls = 0;
    server.setPayloadMaxLength(64);
    server.setPreRoutingHandler([&](const http::Request&, http::Response&) { return ++calls, http::Routing::unhandled; });
    server.setLogger([&](const http::Request&, const http::Response&) { ++calls; });
    server.get("/.*", [&](const http::Request&, http::Response&) { ++calls; });
    server.post("/.*", [&](const http::Request&, http::Response&) { ++calls; });
    start();

    const std::string chunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string manyHeaders = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 400; ++i) manyHeaders += "X-Header-" + std::to_string(i) + ": " + std::string(30, 'v') + "\r\n";
    manyHeaders += "\r\n";
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"no version", "GET /\r\n\r\n", 400},
        {"unknown version", "GET / HTTP/2.0\r\n\r\n", 400},
        {"absolute target", "GET http://127.0.0.1/ HTTP/1.1\r\n\r\n", 400},
        {"asterisk target", "OPTIONS * HTTP/1.1\r\n\r\n", 400},
        {"two spaces", "GET  / HTTP/1.1\r\n\r\n", 400},
        {"bad method", "G(T / HTTP/1.1\r\n\r\n", 400},
        {"line feed alone", "GET / HTTP/1.1\nHost: t\n\n", 400},
        {"folded header", "GET / HTTP/1.1\r\nX-A: 1\r\n 2\r\n\r\n", 400},
        {"space before colon", "GET / HTTP/1.1\r\nX-A : 1\r\n\r\n", 400},
        {"no colon", "GET / HTTP/1.1\r\nX-A\r\n\r\n", 400},
        {"bare CR in a value", "GET / HTTP/1.1\r\nX-A: 1\r2\r\n\r\n", 400},
        {"NUL in a value", "GET / HTTP/1.1\r\nX-A: 1\0"s "2\r\n\r\n", 400},
        {"one huge header", "GET / HTTP/1.1\r\nX-Pad: " + std::string(17000, 'a') + "\r\n\r\n", 431},
        {"many headers", manyHeaders, 431},
        {"long target", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"target filling the head", "GET /" + std::string(17000, 'a'), 414},
        {"bad escape", "GET /a%zz HTTP/1.1\r\n\r\n", 400},
        {"cut escape", "GET /a%4 HTTP/1.1\r\n\r\n", 400},
        {"escaped NUL", "GET /a%00b HTTP/1.1\r\n\r\n", 400},
        {"bad escape in the query", "GET /?q=%g1 HTTP/1.1\r\n\r\n", 400},
        {"bad escape in a form", post("/", "a=%", "Content-Type: application/x-www-form-urlencoded\r\n"), 400},
        {"length over the limit", "POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n", 413},
        {"huge length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
        {"over the limit, expecting continue", "POST / HTTP/1.1\r\nContent-Length: 65\r\nExpect: 100-continue\r\n\r\n", 413},
        {"chunks over the limit", chunked + "28\r\n" + std::string(40, 'a') + "\r\n28\r\n", 413},
        {"length not digits", "POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\nhello", 400},
        {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"empty length", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", 400},
        {"length list", "POST / HTTP/1.1\r\nContent-Length: 1, 1\r\n\r\na", 400},
        {"conflicting lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
        {"length and chunked", "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"other coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400},
        {"bad chunk size", chunked + "zz\r\n", 400},
        {"chunk size with junk", chunked + "3x\r\nabc\r\n0\r\n\r\n", 400},
        {"chunk longer than its size", chunked + "3\r\nabcd\r\n0\r\n\r\n", 400},
        {"bad trailer", chunked + "0\r\nno colon\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port);
        client.send(c.request);
        std::optional<Reply> reply = client.read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->header("Connection"), "close");
        EXPECT_TRUE(client.readToClose()) << "the connection stays open";
    }
    EXPECT_EQ(calls, 0);
}

// A connection that sends nothing, or too slowly, or nothing more after a reply is closed after
// the idle timeout without an answer.
TEST_F(HttpServerTest, ClosesConnectionsIdleOrTooSlowForTheTimeout) {
    server.setIdleTimeout(50ms);
    server.get("/", [](const http::Request&, http::Response& res) { res.setContent("root", "text/plain"); });
    start();
    struct Case {
        const char* name;
        std::string sent;
        bool answered;
    };
    for (const Case& c : {Case{"silent", "", false}, Case{"half a request", "GET / HTTP/1.1\r\nHo", false},
                          Case{"half a body", "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nab", false},
                          Case{"idle after a reply", get("/"), true}}) {
        SCOPED_TRACE(c.name);
        RawClient client(port);
        client.send(c.sent);
        if (c.answered) { ASSERT_TRUE(client.read()); }
        EXPECT_EQ(client.readToClose(), "");
    }
}

// A provider of a known length may write less than asked on each call; the server calls it on
// from where it left off until the whole body is out, then releases it, and serves on.
TEST_F(HttpServerTest, ServesAProvidedBodyInParts) {
    constexpr std::size_t length = 1 << 20;
    std::atomic<std::size_t> expectedOffset = 0;
    std::atomic<bool> offsetsInOrder = true;
    std::promise<bool> released;
    server.get("/big", [&](const http::Request&, http::Response& res) {
        res.setContentProvider(
            length, "application/octet-stream",
            [&](std::size_t offset, std::size_t size, http::DataSink& sink) {
                if (offset != expectedOffset || offset + size != length) offsetsInOrder = false;
                std::string part(std::min<std::size_t>(size, 1000), '\0');
                for (std::size_t i = 0; i < part.size(); ++i) part[i] = static_cast<char>('a' + (offset + i) % 26);
                expectedOffset += part.size();
                return sink.write(part.data(), part.size());
            },
            [&](bool complete) { released.set_value(complete); });
    });
    server.get("/ping", [](const http::Request&, http::Response& res) { res.setContent("pong", "text/plain"); });
    start();
    RawClient client(port);
    client.send(get("/big") + get("/ping"));
    std::optional<Reply> reply = client.read();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->body.size(), length);
    for (std::size_t i = 0; i < length; ++i)
        ASSERT_EQ(reply->body[i], static_cast<char>('a' + i % 26)) << "at " << i;
    EXPECT_TRUE(offsetsInOrder);
    EXPECT_EQ(reply->header("Content-Type"), "application/octet-stream");
    std::optional<Reply> ping = client.read();
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->body, "pong");
    EXPECT_TRUE(released.get_future().get());
}

// A provider that gives up, or writes past its length, ends the connection after what it wrote
// and is released as incomplete.
TEST_F(HttpServerTest, EndsTheConnectionWhenAProviderFails) {
    struct Case {
        const char* name;
        std::string written;
        bool result;
    };
    for (const Case& c : {Case{"returns false", "0123456789", false}, Case{"writes too much", std::string(101, 'x'), true}}) {
        SCOPED_TRACE(c.name);
        http::Server local;
        std::promise<bool> released;
        local.get("/", [&](const http::Request&, http::Response& res) {
            res.setContentProvider(
                100, "text/plain",
                [&](std::size_t, std::size_t, http::DataSink& sink) {
                    const bool ok = sink.write(c.written.data(), c.written.size());
                    return ok && c.result;
                },
                [&](bool complete) { released.set_value(complete); });
        });
        const int localPort = local.bind("127.0.0.1", 0);
        ASSERT_GT(localPort, 0);
        std::thread localServing([&] { local.listenAfterBind(); });
        RawClient client(localPort);
        client.send(get("/"));
        std::optional<Reply> head = client.readHead();
        ASSERT_TRUE(head);
        EXPECT_EQ(head->header("Content-Length"), "100");
        std::optional<std::string> rest = client.readToClose();
        ASSERT_TRUE(rest);
        EXPECT_LT(rest->size(), 100u);
        EXPECT_FALSE(released.get_future().get());
        local.stop();
        localServing.join();
    }
}

// Each write of a chunked provider reaches the peer as a chunk before the provider goes on: the
// provider waits for the test to have read its first chunk before it writes the second.
TEST_F(HttpServerTest, SendsEachChunkedWriteAtOnce) {
    std::promise<void> firstChunkRead;
    std::shared_future<void> firstRead = firstChunkRead.get_future().share();
    std::promise<bool> released;
    std::vector<std::size_t> offsets;
    server.get("/events", [&](const http::Request&, http::Response& res) {
        res.setChunkedContentProvider(
            "text/event-stream",
            [&](std::size_t offset, http::DataSink& sink) {
                offsets.push_back(offset);
                if (offsets.size() == 1) return sink.write("data: one\n\n", 11);
                if (firstRead.wait_for(5s) != std::future_status::ready) return false;
                sink.write("", 0);  // nothing to send: must not end the body
                const bool ok = sink.write("data: two\n\n", 11);
                sink.done();
                return ok;
            },
            [&](bool complete) { released.set_value(complete); });
    });
    server.get("/ping", [](const http::Request&, http::Response& res) { res.setContent("pong", "text/plain"); });
    start();
    RawClient client(port);
    client.send(get("/events"));
    std::optional<Reply> head = client.readHead();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(head->hasHeader("Content-Length"));
    EXPECT_EQ(head->header("Content-Type"), "text/event-stream");
    EXPECT_EQ(client.readChunk(), "data: one\n\n");
    firstChunkRead.set_value();
    EXPECT_EQ(client.readChunk(), "data: two\n\n");
    EXPECT_EQ(client.readChunk(), "");
    EXPECT_TRUE(released.get_future().get());
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 11}));
    client.send(get("/ping"));
    std::optional<Reply> ping = client.read();
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->body, "pong");
}

// stop() ends a stream that writes every few milliseconds: its writes start failing, it is
// released as incomplete, and stop() returns with the serving thread done.
TEST_F(HttpServerTest, StopEndsAStreamingProvider) {
    std::promise<bool> released;
    std::future<bool> releasedResult = released.get_future();
    server.get("/events", [&](const http::Request&, http::Response& res) {
        res.setChunkedContentProvider(
            "text/event-stream",
            [](std::size_t, http::DataSink& sink) {
                while (sink.write("tick", 4)) std::this_thread::sleep_for(2ms);  // an event source
                return false;
            },
            [&](bool complete) { released.set_value(complete); });
    });
    start();
    RawClient client(port);
    client.send(get("/events"));
    ASSERT_TRUE(client.readHead());
    ASSERT_EQ(client.readChunk(), "tick");
    server.stop();
    serving.join();
    ASSERT_EQ(releasedResult.wait_for(0s), std::future_status::ready);
    EXPECT_FALSE(releasedResult.get());
    EXPECT_FALSE(server.isRunning());
}

// Connections idle between requests do not hold stop() for their timeout; they are closed, and
// the server stays stopped.
TEST_F(HttpServerTest, StopsPromptlyWithIdleKeepAliveConnections) {
    server.get("/", [](const http::Request&, http::Response& res) { res.setContent("root", "text/plain"); });
    EXPECT_FALSE(server.isRunning());
    start();
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<RawClient>(port));
        clients.back()->send(get("/"));
        ASSERT_TRUE(clients.back()->read());
    }
    EXPECT_TRUE(server.isRunning());
    const auto started = std::chrono::steady_clock::now();
    server.stop();
    serving.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);  // the idle timeout is 5 s
    EXPECT_FALSE(server.isRunning());
    for (auto& client : clients) EXPECT_EQ(client->readToClose(), "");
    server.listenAfterBind();  // returns at once
    server.stop();             // and again, harmlessly
}

// Past the thread bound, a connection waits until a thread is free, then is served; stop() closes
// the ones still waiting.
TEST_F(HttpServerTest, QueuesConnectionsBeyondTheThreadBound) {
    http::ServerTestHook::setConnectionThreadBound(server, 1);
    server.get("/(\\w+)", [](const http::Request& req, http::Response& res) { res.setContent(req.matches[1], "text/plain"); });
    start();
    auto first = std::make_unique<RawClient>(port);
    first->send(get("/first"));
    ASSERT_TRUE(first->read());
    RawClient waiting(port);
    waiting.send(get("/waiting"));
    // The only thread is still the first connection's: it answers again, the other gets nothing.
    first->send(get("/again"));
    std::optional<Reply> again = first->read();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, "again");
    EXPECT_FALSE(waiting.hasData());
    first.reset();
    std::optional<Reply> served = waiting.read();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, "waiting");

    RawClient dropped(port);
    dropped.send(get("/dropped"));
    server.stop();
    EXPECT_EQ(dropped.readToClose(), "");
    EXPECT_EQ(waiting.readToClose(), "");
}

// A peer that stops reading cannot hold a writing provider forever: the write fails after the
// idle timeout and the provider is released.
TEST_F(HttpServerTest, FailsAWriteThePeerDoesNotRead) {
    server.setIdleTimeout(50ms);
    std::promise<bool> released;
    const std::string block(64 * 1024, 'z');
    server.get("/flood", [&](const http::Request&, http::Response& res) {
        res.setContentProvider(
            std::size_t(1) << 32, "application/octet-stream",
            [&](std::size_t, std::size_t, http::DataSink& sink) { return sink.write(block.data(), block.size()); },
            [&](bool complete) { released.set_value(complete); });
    });
    start();
    RawClient client(port);
    client.send(get("/flood"));
    std::future<bool> releasedResult = released.get_future();
    ASSERT_EQ(releasedResult.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(releasedResult.get());
}

// A port in use is refused rather than shared, as are addresses that are not IPv4 and ports out of range.
TEST(HttpServerBind, RefusesAPortInUseAndBadAddresses) {
    http::Server first;
    const int port = first.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    http::Server second;
    EXPECT_EQ(second.bind("127.0.0.1", port), -1);
    EXPECT_EQ(second.bind("localhost.invalid", 0), -1);
    EXPECT_EQ(second.bind("::1", 0), -1);
    EXPECT_EQ(second.bind("127.0.0.1", 65536), -1);
    EXPECT_EQ(first.bind("127.0.0.1", 0), -1) << "bound already";
}

// The parser reads the same requests however the bytes are split as they arrive, and stops
// exactly at each request's end.
TEST(HttpServerParser, ReadsTheSameWhereverTheInputIsSplit) {
    namespace detail = http::detail;
    const std::string input = "POST /a%20b?x=1 HTTP/1.1\r\nContent-Length: 3\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\ny=2"
                              "GET /c HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
                              "POST /d HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2;e\r\nhi\r\n0\r\nT: 1\r\n\r\n";
    auto readAll = [&](std::size_t step) {
        std::vector<std::string> seen;
        detail::RequestParser parser;
        std::string_view rest = input;
        std::size_t offered = 0;  // how much of `rest` has "arrived"
        while (!rest.empty()) {
            offered = std::min(rest.size(), std::max(offered, step));
            const std::size_t used = parser.feed(rest.substr(0, offered));
            rest.remove_prefix(used);
            offered -= used;
            if (parser.stage() == detail::RequestParser::Stage::refused) return std::vector<std::string>{"refused"};
            if (parser.stage() == detail::RequestParser::Stage::complete) {
                const bool keepAlive = parser.keepAlive();
                http::Request r = parser.takeRequest();
                seen.push_back(r.method + " " + r.path + " " + describe(r.params) + " " + r.body + (keepAlive ? " keep" : ""));
                parser.reset();
            } else if (used == 0) {
                if (offered == rest.size()) return std::vector<std::string>{"stuck"};
                offered += step;  // needs more: the next bytes arrive
            }
        }
        return seen;
    };
    const std::vector<std::string> expected{"POST /a b x=1,y=2 y=2 keep", "GET /c   keep", "POST /d  hi keep"};
    for (std::size_t step : {std::size_t(1), std::size_t(2), std::size_t(7), input.size()}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(readAll(step), expected);
    }
}

}  // namespace
