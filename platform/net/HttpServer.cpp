#include "platform/net/HttpServer.h"

#include "platform/net/detail/HttpRequestParser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <list>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform::net::http {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int listenBacklog = 128;
// Connections accepted while every thread is busy wait here; past this many, a local process
// opening connections in a loop is answered 503 instead of holding descriptors without end.
constexpr std::size_t maxQueuedConnections = 1024;
constexpr std::size_t readChunk = 16 * 1024;
// After a refusal the peer may still be sending; reading a little of that before closing lets
// the refusal arrive instead of being lost to a reset.
constexpr std::size_t maxLingerBytes = 256 * 1024;
constexpr std::chrono::milliseconds maxLinger{1000};
// std::regex matches recursively, a few frames for each character of the path, and a path may be
// 8 KB: more than std::thread's default stack holds in a sanitizer build. Connection threads
// get this much (reserved, not touched until used).
constexpr std::size_t connectionStackBytes = 64 * 1024 * 1024;

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A header from a handler goes onto the wire as it is, so a line break in it would start a
// header (or a reply) of its own.
bool isSafeHeader(const std::string& name, const std::string& value) {
    return !name.empty() && std::all_of(name.begin(), name.end(), isTokenChar) &&
           value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

bool headerHasToken(const Headers& headers, std::string_view name, std::string_view token) {
    for (auto [it, end] = headers.equal_range(name); it != end; ++it) {
        std::string_view list = it->second;
        while (!list.empty()) {
            const auto comma = list.find(',');
            std::string_view item = list.substr(0, comma);
            const auto first = item.find_first_not_of(" \t");
            item = first == std::string_view::npos ? std::string_view() : item.substr(first, item.find_last_not_of(" \t") - first + 1);
            if (item.size() == token.size() && !CaseInsensitiveLess{}(item, token) && !CaseInsensitiveLess{}(token, item))
                return true;
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
    }
    return false;
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

std::string hex(std::size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[n % 16]);
        n /= 16;
    } while (n > 0);
    return out;
}

// One accepted connection's socket (non-blocking) with blocking reads and writes on top: each
// gives up at its deadline, when the peer is gone, or once the server's wake-up descriptor says
// it is stopping. A failed write leaves the connection unusable.
class Socket {
public:
    Socket(int fd, int wakeFd, std::chrono::milliseconds timeout, const std::atomic<bool>& stopping)
        : fd_(fd), wakeFd_(wakeFd), timeout_(timeout), stopping_(stopping) {}

    // Appends what arrives next; false when the peer closed, an error, the deadline or a stop came first.
    bool readSome(std::string& into, Clock::time_point deadline) {
        for (;;) {
            if (stopping_.load()) return false;
            const std::size_t before = into.size();
            into.resize(before + readChunk);
            const ssize_t n = ::recv(fd_, into.data() + before, readChunk, 0);
            into.resize(before + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            if (n > 0) return true;
            if (n == 0) return false;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            if (!waitFor(POLLIN, deadline)) return false;
        }
    }

    // Sends every part, in order, as one stream; a wait of the idle timeout without progress fails.
    bool write(std::initializer_list<std::string_view> parts) {
        if (failed_) return false;
        std::array<iovec, 4> vectors{};
        std::size_t count = 0;
        for (std::string_view part : parts)
            if (!part.empty() && count < vectors.size())
                vectors[count++] = iovec{const_cast<char*>(part.data()), part.size()};
        std::size_t next = 0;
        while (next < count) {
            msghdr message{};
            message.msg_iov = &vectors[next];
            message.msg_iovlen = count - next;
            const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(POLLOUT, Clock::now() + timeout_)) continue;
                failed_ = true;
                return false;
            }
            auto sent = static_cast<std::size_t>(n);
            while (next < count && sent >= vectors[next].iov_len) sent -= vectors[next++].iov_len;
            if (next < count) {
                vectors[next].iov_base = static_cast<char*>(vectors[next].iov_base) + sent;
                vectors[next].iov_len -= sent;
            }
        }
        return true;
    }

    bool stopping() const { return stopping_.load(); }
    int fd() const { return fd_; }

private:
    // True when the socket is ready (or in error: the next call says which).
    bool waitFor(short events, Clock::time_point deadline) {
        for (;;) {
            std::array<pollfd, 2> fds{pollfd{fd_, events, 0}, pollfd{wakeFd_, POLLIN, 0}};
            const int n = ::poll(fds.data(), fds.size(), millisecondsUntil(deadline));
            if (n < 0 && errno == EINTR) continue;
            return n > 0 && fds[1].revents == 0;
        }
    }

    int fd_;
    int wakeFd_;
    std::chrono::milliseconds timeout_;
    const std::atomic<bool>& stopping_;
    bool failed_ = false;
};

// The body of a known length: bytes past it are refused (they would be read as the next reply).
class LengthSink final : public DataSink {
public:
    LengthSink(Socket& socket, std::size_t length) : socket_(socket), remaining_(length) {}

    bool write(const char* data, std::size_t size) override {
        if (failed_ || socket_.stopping() || size > remaining_) {
            failed_ = true;
            return false;
        }
        if (size > 0 && !socket_.write({std::string_view(data, size)})) {
            failed_ = true;
            return false;
        }
        remaining_ -= size;
        written_ += size;
        return true;
    }
    void done() override {}

    std::size_t written() const { return written_; }
    bool failed() const { return failed_; }

private:
    Socket& socket_;
    std::size_t remaining_;
    std::size_t written_ = 0;
    bool failed_ = false;
};

// A chunked body: every write goes out at once as a chunk of its own, since an event stream's
// reader waits for each. `framed` is false for an HTTP/1.0 peer, which reads to the close.
class ChunkSink final : public DataSink {
public:
    ChunkSink(Socket& socket, bool framed) : socket_(socket), framed_(framed) {}

    bool write(const char* data, std::size_t size) override {
        if (done_) return false;
        if (failed_ || socket_.stopping()) {
            failed_ = true;
            return false;
        }
        if (size == 0) return true;  // an empty chunk would end the body
        const std::string_view bytes(data, size);
        const bool ok = framed_ ? socket_.write({hex(size) + "\r\n", bytes, "\r\n"}) : socket_.write({bytes});
        if (!ok) {
            failed_ = true;
            return false;
        }
        written_ += size;
        return true;
    }
    void done() override {
        if (done_ || failed_) return;
        done_ = true;
        if (framed_ && !socket_.write({"0\r\n\r\n"})) failed_ = true;
    }

    std::size_t written() const { return written_; }
    bool isDone() const { return done_; }
    bool failed() const { return failed_; }

private:
    Socket& socket_;
    bool framed_;
    std::size_t written_ = 0;
    bool done_ = false;
    bool failed_ = false;
};

// Calls a response's releaser exactly once, whatever way the reply ends.
void release(Response& response, bool complete) {
    if (!response.releaser) return;
    auto releaser = std::exchange(response.releaser, nullptr);
    try {
        releaser(complete);
    } catch (...) {
        // A releaser's failure cannot change a reply that is already out.
    }
}

bool hasContent(const Response& response) {
    return !response.body.empty() || response.provider || response.chunkedProvider;
}

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(asciiLower(x)) < static_cast<unsigned char>(asciiLower(y));
    });
}

bool Request::hasHeader(std::string_view name) const { return headers.find(name) != headers.end(); }

std::string Request::header(std::string_view name) const {
    // lower_bound, not find: of several values, find may return any.
    const auto it = headers.lower_bound(name);
    return it != headers.end() && !headers.key_comp()(name, it->first) ? it->second : std::string();
}

bool Request::hasParam(std::string_view name) const { return params.find(name) != params.end(); }

std::string Request::param(std::string_view name) const {
    const auto it = params.lower_bound(name);
    return it != params.end() && it->first == name ? it->second : std::string();
}

void Response::setHeader(std::string_view name, std::string value) {
    const auto [first, last] = headers.equal_range(name);
    headers.erase(first, last);
    headers.emplace(std::string(name), std::move(value));
}

void Response::setContent(std::string content, std::string_view type) {
    body = std::move(content);
    if (!type.empty()) setHeader("Content-Type", std::string(type));
}

void Response::setRedirect(std::string location, int redirectStatus) {
    setHeader("Location", std::move(location));
    status = redirectStatus >= 300 && redirectStatus < 400 ? redirectStatus : 302;
}

void Response::setContentProvider(std::size_t length, std::string_view type, ContentProvider contentProvider,
                                  ContentProviderReleaser contentReleaser) {
    contentLength = length;
    provider = std::move(contentProvider);
    chunkedProvider = nullptr;
    releaser = std::move(contentReleaser);
    if (!type.empty()) setHeader("Content-Type", std::string(type));
}

void Response::setChunkedContentProvider(std::string_view type, ChunkedContentProvider contentProvider,
                                         ContentProviderReleaser contentReleaser) {
    contentLength = 0;
    provider = nullptr;
    chunkedProvider = std::move(contentProvider);
    releaser = std::move(contentReleaser);
    if (!type.empty()) setHeader("Content-Type", std::string(type));
}

// The settings (written before bind, read by every thread after) and the connection bookkeeping
// (under `mutex`). Every descriptor in `serving` belongs to one connection thread, which takes
// it out before closing it, so stop() never shuts down a number that was reused.
struct Server::Impl {
    struct Route {
        std::regex pattern;
        Handler handler;
    };
    // pthreads rather than std::thread only to choose the stack size.
    using Workers = std::list<pthread_t>;
    struct WorkerStart {
        Impl* server;
        int fd;
        Workers::iterator self;
    };

    std::vector<Route> getRoutes;
    std::vector<Route> postRoutes;
    PreRoutingHandler preRouting;
    Logger logger;
    Headers defaultHeaders;
    std::size_t payloadMaxLength = 8 * 1024 * 1024;
    std::chrono::milliseconds idleTimeout{5000};
    std::size_t threadBound = maxConnectionThreads;

    int listenFd = -1;
    // Written once by stop() and never read: it stays readable, so every poll that includes it
    // (the accept loop's, each connection's waits) returns from then on.
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};

    std::mutex stopMutex;  // one stop() at a time does the joining
    std::mutex mutex;
    std::condition_variable changed;
    bool acceptLoopActive = false;
    std::deque<int> queued;
    std::set<int> serving;
    std::size_t activeThreads = 0;
    Workers workers;
    std::vector<Workers::iterator> finished;  // threads that have returned, to be joined

    ~Impl() {
        if (listenFd >= 0) ::close(listenFd);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    void acceptLoop();
    void dispatch(int fd);
    static void* workerEntry(void* start);
    void workerMain(int fd, Workers::iterator self);
    void reapFinished();
    void stop();

    void serveConnection(int fd);
    bool respond(Socket& socket, Request& request, Response& response, bool isHTTP10, bool& closeAfter);
    bool writeResponse(Socket& socket, const Request& request, Response& response, bool isHTTP10, bool& closeAfter);
    void refuse(Socket& socket, int status);
    const Handler* route(Request& request) const;
};

void Server::Impl::acceptLoop() {
    std::array<pollfd, 2> fds{pollfd{listenFd, POLLIN, 0}, pollfd{wakeFd, POLLIN, 0}};
    while (!stopping.load()) {
        const int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLNVAL)) != 0) break;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the listener stays readable, so wait for some to close
                // (or for stop) instead of spinning on it.
                pollfd wake{wakeFd, POLLIN, 0};
                ::poll(&wake, 1, 100);
            } else if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK || errno == EFAULT) {
                break;
            }
            continue;  // the connection went away before it was accepted, or a network error
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        dispatch(fd);
        reapFinished();
    }
}

void Server::Impl::dispatch(int fd) {
    std::lock_guard lock(mutex);
    if (stopping.load()) {
        ::close(fd);
    } else if (activeThreads < threadBound) {
        const auto self = workers.emplace(workers.end());
        auto start = std::make_unique<WorkerStart>(WorkerStart{this, fd, self});
        pthread_attr_t attributes;
        int failed = ::pthread_attr_init(&attributes);
        if (failed == 0) {
            failed = ::pthread_attr_setstacksize(&attributes, connectionStackBytes) ||
                     ::pthread_create(&*self, &attributes, &Impl::workerEntry, start.get());
            ::pthread_attr_destroy(&attributes);
        }
        if (failed != 0) {
            workers.erase(self);
            ::close(fd);
            return;
        }
        start.release();  // the thread owns it now
        ++activeThreads;
        serving.insert(fd);
    } else if (queued.size() < maxQueuedConnections) {
        queued.push_back(fd);
    } else {
        static constexpr std::string_view busy =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        [[maybe_unused]] const ssize_t ignored = ::send(fd, busy.data(), busy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::close(fd);
    }
}

void* Server::Impl::workerEntry(void* start) {
    const std::unique_ptr<WorkerStart> owned(static_cast<WorkerStart*>(start));
    owned->server->workerMain(owned->fd, owned->self);
    return nullptr;
}

void Server::Impl::workerMain(int fd, Workers::iterator self) {
    for (;;) {
        try {
            serveConnection(fd);
        } catch (...) {
            // Nothing may escape a connection thread; the connection just ends.
        }
        std::lock_guard lock(mutex);
        serving.erase(fd);
        ::close(fd);
        // A finished connection's thread serves the next waiting one rather than exit.
        if (!stopping.load() && !queued.empty()) {
            fd = queued.front();
            queued.pop_front();
            serving.insert(fd);
            continue;
        }
        --activeThreads;
        finished.push_back(self);
        changed.notify_all();  // under the lock: stop() may destroy everything once it sees this
        return;
    }
}

void Server::Impl::reapFinished() {
    std::vector<pthread_t> done;
    {
        std::lock_guard lock(mutex);
        for (auto it : finished) {
            done.push_back(*it);
            workers.erase(it);
        }
        finished.clear();
    }
    for (pthread_t thread : done) ::pthread_join(thread, nullptr);
}

void Server::Impl::stop() {
    std::lock_guard stopLock(stopMutex);
    Workers all;
    {
        std::unique_lock lock(mutex);
        if (!stopping.exchange(true)) {
            running = false;
            if (wakeFd >= 0) {
                const std::uint64_t one = 1;
                [[maybe_unused]] const ssize_t ignored = ::write(wakeFd, &one, sizeof one);
            }
            // Blocked reads return; writes stop at the next DataSink::write or wait.
            for (int fd : serving) ::shutdown(fd, SHUT_RD);
            for (int fd : queued) ::close(fd);
            queued.clear();
        }
        changed.wait(lock, [&] { return !acceptLoopActive && activeThreads == 0; });
        if (listenFd >= 0) {
            ::close(listenFd);
            listenFd = -1;
        }
        all.swap(workers);
        finished.clear();
    }
    for (pthread_t thread : all) ::pthread_join(thread, nullptr);
}

const Handler* Server::Impl::route(Request& request) const {
    const std::vector<Route>* routes = nullptr;
    if (request.method == "GET" || request.method == "HEAD") routes = &getRoutes;
    if (request.method == "POST") routes = &postRoutes;
    if (!routes) return nullptr;
    for (const Route& r : *routes)
        if (std::regex_match(request.path, request.matches, r.pattern)) return &r.handler;
    return nullptr;
}

void Server::Impl::serveConnection(int fd) {
    Socket socket(fd, wakeFd, idleTimeout, stopping);
    detail::RequestParser parser({.maxBodyBytes = payloadMaxLength});
    std::string input;  // read but not yet parsed: input[inputUsed...]
    std::size_t inputUsed = 0;
    using Stage = detail::RequestParser::Stage;

    while (!stopping.load()) {
        parser.reset();
        // Waiting for a request to begin and taking too long to send it are each bounded.
        bool started = inputUsed < input.size();
        auto deadline = Clock::now() + idleTimeout;
        bool continueSent = false;
        for (;;) {
            if (inputUsed < input.size()) {
                const Stage before = parser.stage();
                inputUsed += parser.feed(std::string_view(input).substr(inputUsed));
                const bool allUsed = inputUsed == input.size();
                if (allUsed) {
                    input.clear();
                    inputUsed = 0;
                }
                const Stage now = parser.stage();
                if (now == Stage::refused || now == Stage::complete) break;
                if (now == before && !allUsed) return;  // the parser stopped without a reason: never spin
                if (before == Stage::head && now == Stage::body && parser.expectsContinue() && allUsed &&
                    !continueSent) {
                    continueSent = true;
                    if (!socket.write({"HTTP/1.1 100 Continue\r\n\r\n"})) return;
                }
                if (!allUsed) continue;
            }
            if (!socket.readSome(input, deadline)) return;
            if (!started) {
                started = true;
                deadline = Clock::now() + idleTimeout;
            }
        }
        if (parser.stage() == Stage::refused) return refuse(socket, parser.refusal());

        bool closeAfter = !parser.keepAlive();
        const bool isHTTP10 = parser.isHTTP10();
        // Not moved or copied from here on: after routing, request.matches points into request.path.
        Request request = parser.takeRequest();
        Response response;
        const bool ok = respond(socket, request, response, isHTTP10, closeAfter);
        if (logger) {
            try {
                logger(request, response);
            } catch (...) {
                // The reply is out; a logger's failure is not the peer's concern.
            }
        }
        if (!ok || closeAfter) return;
    }
}

bool Server::Impl::respond(Socket& socket, Request& request, Response& response, bool isHTTP10, bool& closeAfter) {
    response.headers = defaultHeaders;
    try {
        if (!preRouting || preRouting(request, response) == Routing::unhandled) {
            if (const Handler* handler = route(request)) {
                (*handler)(request, response);
            } else {
                response.status = 404;
                response.setContent("Not Found", "text/plain");
            }
        }
        if (response.status == -1) response.status = hasContent(response) ? 200 : 404;
        // An interim or out-of-range status would leave the peer waiting for the real reply.
        if (response.status < 200 || response.status > 999) throw std::range_error("status");
    } catch (...) {
        release(response, false);
        response = Response();
        response.headers = defaultHeaders;
        response.status = 500;
        response.setContent("Internal Server Error", "text/plain");
    }
    return writeResponse(socket, request, response, isHTTP10, closeAfter);
}

bool Server::Impl::writeResponse(Socket& socket, const Request& request, Response& response, bool isHTTP10,
                                 bool& closeAfter) {
    const bool headOnly = request.method == "HEAD";
    // 204 and 304 have no content and say nothing of its length.
    const bool noContent = response.status == 204 || response.status == 304;
    const bool chunked = response.chunkedProvider && !noContent;
    // An HTTP/1.0 peer knows no chunks: the body runs to the close.
    if (chunked && isHTTP10 && !headOnly) closeAfter = true;
    if (headerHasToken(response.headers, "Connection", "close") || stopping.load()) closeAfter = true;

    for (const char* name : {"Content-Length", "Transfer-Encoding", "Connection"}) {
        const auto [first, last] = response.headers.equal_range(name);
        response.headers.erase(first, last);
    }
    if (chunked) {
        if (!isHTTP10) response.headers.emplace("Transfer-Encoding", "chunked");
    } else if (!noContent) {
        const std::size_t length = response.provider ? response.contentLength : response.body.size();
        response.headers.emplace("Content-Length", std::to_string(length));
    }
    if (closeAfter) {
        response.headers.emplace("Connection", "close");
    } else if (isHTTP10) {
        response.headers.emplace("Connection", "keep-alive");
    }

    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        if (isSafeHeader(name, value)) head += name + ": " + value + "\r\n";
    head += "\r\n";

    if (headOnly || noContent || (!response.provider && !response.chunkedProvider)) {
        const bool withBody = !headOnly && !noContent && !response.provider && !response.chunkedProvider;
        const bool ok = socket.write({head, withBody ? std::string_view(response.body) : std::string_view()});
        release(response, ok && !noContent);
        return ok;
    }
    if (!socket.write({head})) {
        release(response, false);
        return false;
    }

    bool complete = false;
    bool keepGoing = true;
    try {
        if (response.provider) {
            LengthSink sink(socket, response.contentLength);
            while (sink.written() < response.contentLength && !stopping.load()) {
                if (!response.provider(sink.written(), response.contentLength - sink.written(), sink) || sink.failed())
                    break;
            }
            complete = sink.written() == response.contentLength && !sink.failed();
        } else {
            ChunkSink sink(socket, !isHTTP10);
            while (!sink.isDone() && !stopping.load()) {
                if (!response.chunkedProvider(sink.written(), sink)) {
                    keepGoing = false;
                    break;
                }
                if (sink.failed()) break;
            }
            complete = sink.isDone() && !sink.failed();
        }
    } catch (...) {
        complete = false;  // a provider that throws ends the connection like one that returns false
    }
    release(response, complete);
    return complete && keepGoing;
}

void Server::Impl::refuse(Socket& socket, int status) {
    const std::string text = reasonPhrase(status);
    const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + text +
                             "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
                             "\r\nConnection: close\r\n\r\n";
    if (!socket.write({head, text})) return;
    ::shutdown(socket.fd(), SHUT_WR);
    const auto deadline = Clock::now() + std::min<std::chrono::milliseconds>(idleTimeout, maxLinger);
    std::string drained;
    for (std::size_t total = 0; total < maxLingerBytes && socket.readSome(drained, deadline); drained.clear())
        total += drained.size();
}

Server::Server() : impl_(std::make_unique<Impl>()) {}

Server::~Server() { stop(); }

void Server::get(const std::string& pattern, Handler handler) {
    impl_->getRoutes.push_back({std::regex(pattern), std::move(handler)});
}

void Server::post(const std::string& pattern, Handler handler) {
    impl_->postRoutes.push_back({std::regex(pattern), std::move(handler)});
}

void Server::setPreRoutingHandler(PreRoutingHandler handler) { impl_->preRouting = std::move(handler); }

void Server::setLogger(Logger logger) { impl_->logger = std::move(logger); }

void Server::setDefaultHeaders(Headers headers) { impl_->defaultHeaders = std::move(headers); }

void Server::setPayloadMaxLength(std::size_t bytes) { impl_->payloadMaxLength = bytes; }

void Server::setIdleTimeout(std::chrono::milliseconds timeout) {
    impl_->idleTimeout = std::max(timeout, std::chrono::milliseconds(1));
}

void Server::setConnectionThreadBound(std::size_t bound) {
    impl_->threadBound = std::clamp<std::size_t>(bound, 1, maxConnectionThreads);
}

int Server::bind(const std::string& host, int port) {
    Impl& s = *impl_;
    std::lock_guard lock(s.mutex);
    if (s.stopping.load() || s.listenFd >= 0 || port < 0 || port > 65535) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return -1;
    if (s.wakeFd < 0) s.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s.wakeFd < 0) return -1;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const int one = 1;
    socklen_t length = sizeof address;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, listenBacklog) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    s.listenFd = fd;
    return ntohs(address.sin_port);
}

void Server::listenAfterBind() {
    Impl& s = *impl_;
    {
        std::lock_guard lock(s.mutex);
        if (s.listenFd < 0 || s.stopping.load() || s.acceptLoopActive) return;
        s.acceptLoopActive = true;
        s.running = true;
    }
    s.acceptLoop();
    s.reapFinished();
    std::lock_guard lock(s.mutex);
    s.running = false;
    s.acceptLoopActive = false;
    s.changed.notify_all();  // under the lock: stop() may destroy everything once it sees this
}

bool Server::isRunning() const { return impl_->running.load(); }

void Server::stop() { impl_->stop(); }

}  // namespace platform::net::http
