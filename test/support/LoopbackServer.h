#pragma once
// Real HTTP servers on 127.0.0.1 for tests of web-service clients: what the client puts on the
// wire is what the test checks.
//
//     LoopbackServer server;                                  // listens on a free port
//     server.on("POST", "/v2/initiate", {ScriptedReply::json(R"({"session_id":"S1"})")});
//     server.on("GET", "/v2/predict/sessions/S1",
//               {ScriptedReply::json(R"({"status":"processing"})"),
//                ScriptedReply::json(R"({"status":"success"})")});  // the last reply repeats
//     ... point the client at server.url() and run it ...
//     EXPECT_EQ(server.requests()[0].header("X-API-Key"), "k");
//
// LoopbackServer (cpp-httplib) answers requests by method and exact path, records each one
// (method, path, raw query, headers, body bytes, multipart parts in order, and the test clock's
// time on arrival when given a clock) and replies from the script; an unscripted path gets 404
// with an empty body. It does not read the body of a GET; a test that sends one uses
// RawLoopbackListener, which also shows the exact request bytes, header order included.
//
// Thread rules: the servers run on threads of their own; configure them before the client
// starts, read the records after it has finished. The destructor stops the server.

#include "platform/runtime/Clock.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace test_support {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;   // without the query
    std::string query;  // raw text after "?", still percent-encoded
    std::string target; // path and query exactly as sent
    HeaderList headers;
    std::string body;   // raw bytes; empty for multipart bodies, whose parts are below
    std::vector<RecordedPart> parts;
    std::optional<platform::Date> at;

    // The first value of the header (name compared without regard to case), or "" when absent.
    std::string header(std::string_view name) const;
    std::size_t headerCount(std::string_view name) const;
};

struct ScriptedReply {
    int status = 200;
    std::string body = {};
    std::string contentType = "application/json";
    HeaderList headers = {};

    static ScriptedReply json(std::string body, int status = 200) {
        return ScriptedReply{status, std::move(body), "application/json", {}};
    }
    static ScriptedReply text(std::string body, int status = 200) {
        return ScriptedReply{status, std::move(body), "text/plain", {}};
    }
};

class LoopbackServer {
public:
    // With a clock, each request records the clock's time on arrival (a ManualClock shows the
    // pauses a client took between requests).
    explicit LoopbackServer(std::shared_ptr<const platform::runtime::Clock> clock = nullptr);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:<port>", no trailing slash.
    std::string url() const;
    int port() const { return port_; }

    // Replies to `method` `path` with the replies in turn; the last one repeats.
    void on(std::string method, std::string path, std::vector<ScriptedReply> replies);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(std::string_view path) const;

    // An address on which nothing listens: connecting is refused.
    static std::string refusedURL();

private:
    struct Script {
        std::vector<ScriptedReply> replies;
        std::size_t next = 0;
    };

    ScriptedReply replyFor(const std::string& method, const std::string& path);
    void record(RecordedRequest request);

    std::shared_ptr<const platform::runtime::Clock> clock_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Script> scripts_;
    std::vector<RecordedRequest> requests_;
};

// A bare listening socket on 127.0.0.1 that accepts nothing until told: connections wait in the
// kernel's queue, so a client connects, sends its request and then waits for a reply that never
// comes (for time-out and cancellation tests). `serveOnce` answers one request with raw bytes and
// hands back the raw request it read; a reply should say "Connection: close".
class RawLoopbackListener {
public:
    RawLoopbackListener();
    ~RawLoopbackListener();
    RawLoopbackListener(const RawLoopbackListener&) = delete;
    RawLoopbackListener& operator=(const RawLoopbackListener&) = delete;

    std::string url() const;

    // On a thread: accepts one connection, reads one request (headers and a Content-Length body),
    // writes `rawReply`, closes. The future holds the request bytes ("" if none came in 10 s).
    std::future<std::string> serveOnce(std::string rawReply);

    // Accepts one waiting connection and reads one request from it, keeping the connection open
    // and unanswered. The request bytes, or "" when none came within `limit`.
    std::string acceptRequest(std::chrono::milliseconds limit = std::chrono::seconds{10});
    // After acceptRequest: true when the client closes that connection within `limit`.
    bool waitForClientClose(std::chrono::milliseconds limit);

private:
    int socket_ = -1;
    int port_ = 0;
    int held_ = -1;
    std::vector<std::thread> threads_;
};

}  // namespace test_support
