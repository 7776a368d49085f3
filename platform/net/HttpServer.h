#pragma once
// A small HTTP/1.1 server for the browser host: plain HTTP on a local address, routes matched by
// regular expressions over the path, keep-alive, and a thread for each open connection (up to a
// bound; connections past it wait their turn), so a page's open event stream never holds the
// thread another page's request needs.
//
//     http::Server server;
//     server.get("/items/([0-9]+)", [](const http::Request& req, http::Response& res) {
//         res.setContent("item " + req.matches[1].str(), "text/plain");
//     });
//     int port = server.bind("127.0.0.1", 0);        // 0: any free port
//     std::thread serving([&] { server.listenAfterBind(); });
//     ...
//     server.stop();                                   // from any thread; serving then returns
//
// What a request may be: a request line and headers within 16 KB, a body by Content-Length or
// chunked within the payload limit. Anything else is answered 400, 413, 414 or 431 and the
// connection closed; no handler sees it. Replies go out whole with a Content-Length, from a
// provider of a known length, or chunked from a provider that writes as it goes (event streams).
//
// Thread rules: routes and settings are made before bind(). Handlers, the pre-routing handler and
// the logger run on connection threads, several at once. stop() may be called from any thread
// but a connection thread; it closes the listening socket, ends every connection's reading (a
// provider's next write fails) and returns once every connection thread has finished.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <string_view>

namespace platform::net::http {

// Header names compare without regard to case.
struct CaseInsensitiveLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};
using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;
using Params = std::multimap<std::string, std::string, std::less<>>;

struct Request {
    std::string method;  // as sent: "GET", "POST", ...
    std::string path;    // percent-decoded, without the query
    Params params;       // the query's, then an application/x-www-form-urlencoded body's ('+' is a space)
    Headers headers;
    std::string body;
    std::smatch matches;  // the route's groups, over `path`

    bool hasHeader(std::string_view name) const;
    std::string header(std::string_view name) const;  // the first value, or ""
    bool hasParam(std::string_view name) const;
    std::string param(std::string_view name) const;  // the first value, or ""
};

// Where a provider writes the body.
class DataSink {
public:
    virtual ~DataSink() = default;
    // False once the peer is gone or the server stops; the provider should then return false.
    virtual bool write(const char* data, std::size_t size) = 0;
    // Chunked replies: the body is complete (the provider is not called again).
    virtual void done() = 0;
};

// Writes (part of) [offset, offset + length) of a body of known length; false ends the connection.
using ContentProvider = std::function<bool(std::size_t offset, std::size_t length, DataSink& sink)>;
// Writes the next piece of a chunked body (`offset`: bytes written so far); called again while it
// returns true and has not called done(); false ends the connection.
using ChunkedContentProvider = std::function<bool(std::size_t offset, DataSink& sink)>;
// Called once the provider is no longer needed; `complete`: the whole body went out.
using ContentProviderReleaser = std::function<void(bool complete)>;

struct Response {
    int status = -1;  // -1 when a handler sets none: 200 with content, else 404
    Headers headers;
    std::string body;

    // Replaces any header of that name.
    void setHeader(std::string_view name, std::string value);
    void setContent(std::string content, std::string_view type);
    void setRedirect(std::string location, int status = 302);
    void setContentProvider(std::size_t length, std::string_view type, ContentProvider provider,
                            ContentProviderReleaser releaser = {});
    void setChunkedContentProvider(std::string_view type, ChunkedContentProvider provider,
                                   ContentProviderReleaser releaser = {});

    // What the server reads; set by the calls above.
    std::size_t contentLength = 0;
    ContentProvider provider;
    ChunkedContentProvider chunkedProvider;
    ContentProviderReleaser releaser;
};

using Handler = std::function<void(const Request&, Response&)>;
enum class Routing { handled, unhandled };
// Runs before the routes; `handled` answers with `res` as it stands.
using PreRoutingHandler = std::function<Routing(const Request&, Response&)>;
// Runs once a request's reply has been written (or the connection failed while writing it).
using Logger = std::function<void(const Request&, const Response&)>;

class Server {
public:
    static constexpr std::size_t maxConnectionThreads = 128;

    Server();
    ~Server();  // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // `pattern` must match the whole path. A GET route also answers HEAD (headers only).
    void get(const std::string& pattern, Handler handler);
    void post(const std::string& pattern, Handler handler);
    void setPreRoutingHandler(PreRoutingHandler handler);
    void setLogger(Logger logger);
    // Put on every reply before its handler runs (a handler may erase or replace them).
    void setDefaultHeaders(Headers headers);
    // A longer body is answered 413 without reading it. Default 8 MB.
    void setPayloadMaxLength(std::size_t bytes);
    // How long a connection may wait between requests, or take to send one. Default 5 s.
    void setIdleTimeout(std::chrono::milliseconds timeout);

    // Listens on `host` (an IPv4 address) and `port` (0: a free one) with SO_REUSEADDR and without
    // SO_REUSEPORT, so a port in use fails instead of being shared; accepted connections get
    // TCP_NODELAY. Returns the port, or -1.
    int bind(const std::string& host, int port);
    // Accepts and serves until stop(); returns at once if not bound.
    void listenAfterBind();
    bool isRunning() const;  // accepting, from listenAfterBind() until stop()
    void stop();

private:
    // Tests lower the thread bound to see connections wait their turn; made before bind().
    friend struct ServerTestHook;
    void setConnectionThreadBound(std::size_t bound);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::net::http
