#include "test/support/LoopbackServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace test_support {

namespace {

// Compares header names without regard to case. The sizes are checked first because this form of
// std::equal reads as many characters from `b` as `a` has. The casts matter since std::tolower is
// undefined for negative char values.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A socket bound to 127.0.0.1 on a free port; the port is written to `port`.
int bindLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("cannot make a socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind a loopback socket");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// False means that the limit passed or poll failed. True covers a closed or reset connection as
// well as data, so the caller's next recv returns at once and tells which.
bool waitReadable(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
}

// Reads one HTTP request: the head, then as many body bytes as Content-Length says.
std::string readRequest(int fd) {
    std::string data;
    char buffer[4096];
    // npos stands for "head not complete yet", which keeps the loop reading until the blank line
    // turns up and the real total is known.
    std::size_t wanted = std::string::npos;
    while (data.size() < wanted) {
        if (!waitReadable(fd, std::chrono::seconds{10})) break;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        if (wanted == std::string::npos) {
            auto headEnd = data.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            std::size_t length = 0;
            std::string head = data.substr(0, headEnd);
            std::string lower = head;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // Lowering keeps every position, so an offset found in `lower` fits `head`. The
            // leading line break stops a match inside a longer name such as X-Content-Length, and
            // 17 is the length of the whole search text. Without the header the length stays 0 and
            // the request ends with its head.
            if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
                length = std::stoul(head.substr(at + 17));
            // The 4 is the blank line's own bytes: a head ending at 50 with a length of 10 gives
            // 64 bytes in all.
            wanted = headEnd + 4 + length;
        }
    }
    // After a timeout, a close or an error this is whatever had arrived, possibly nothing.
    return data;
}

}  // namespace

// The first match wins. An absent header and an empty one both give an empty string; headerCount
// tells them apart, and also shows a header sent twice.
std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return {};
}

std::size_t RecordedRequest::headerCount(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); }));
}

LoopbackServer::LoopbackServer(std::shared_ptr<const platform::runtime::Clock> clock)
    : clock_(std::move(clock)), server_(std::make_unique<httplib::Server>()) {
    auto start = [this](const httplib::Request& req) {
        RecordedRequest r;
        r.method = req.method;
        r.target = req.target;
        auto question = req.target.find('?');
        // Without a question mark this takes the whole target, as substr accepts npos for its
        // length. "/a?b=1" splits into the path "/a" and the query "b=1".
        r.path = req.target.substr(0, question);
        if (question != std::string::npos) r.query = req.target.substr(question + 1);
        for (const auto& [key, value] : req.headers) r.headers.emplace_back(key, value);
        if (clock_) r.at = clock_->now();
        return r;
    };
    // The request is recorded before the handler returns and the response goes out, so a client
    // that has its reply can rely on requests() holding the request.
    auto answer = [this](RecordedRequest r, httplib::Response& res) {
        ScriptedReply reply = replyFor(r.method, r.path);
        record(std::move(r));
        res.status = reply.status;
        for (const auto& [key, value] : reply.headers) res.set_header(key, value);
        // A 204 with no body gets no content or content type; other empty replies still carry
        // their type.
        if (!reply.body.empty() || reply.status != 204) res.set_content(reply.body, reply.contentType);
    };
    // The handlers hold `start` and `answer` by value, because they run long after the
    // constructor's locals are gone.
    auto plain = [start, answer](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r = start(req);
        r.body = req.body;
        answer(std::move(r), res);
    };
    // With a content reader the body is not in `req.body`; it has to be pulled through `reader`,
    // in pieces.
    auto withBody = [start, answer](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
        RecordedRequest r = start(req);
        if (req.is_multipart_form_data()) {
            reader(
                [&r](const httplib::MultipartFormData& part) {
                    // Opens a part with empty content. The data callback may run several times for
                    // it, and adds to the last part opened.
                    r.parts.push_back(RecordedPart{part.name, part.filename, part.content_type, {}});
                    return true;
                },
                [&r](const char* data, std::size_t length) {
                    r.parts.back().content.append(data, length);
                    return true;
                });
        } else {
            reader([&r](const char* data, std::size_t length) {
                r.body.append(data, length);
                return true;
            });
        }
        answer(std::move(r), res);
    };
    // The patterns take every path, so a request with no script is still recorded and gets its 404
    // from replyFor.
    server_->Get(".*", plain);
    server_->Post(".*", withBody);
    server_->Put(".*", withBody);
    server_->Patch(".*", withBody);
    server_->Delete(".*", withBody);

    // One request per connection: a client's idle pooled connection would otherwise hold the
    // server's shutdown for the keep-alive time.
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the loopback server");
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        listenEnded_ = true;
    });
}

LoopbackServer::~LoopbackServer() {
    // stop() before the listening loop has started would be lost, so wait for it to run.
    while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
    server_->stop();
    thread_.join();
}

std::string LoopbackServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Setting a script for the same method and path again replaces the old one and starts from its
// first reply. The list must not be empty, since replyFor takes its size minus one.
void LoopbackServer::on(std::string method, std::string path, std::vector<ScriptedReply> replies) {
    if (replies.empty()) throw std::invalid_argument("a script needs at least one reply");
    std::lock_guard lock(mutex_);
    scripts_[{std::move(method), std::move(path)}] = Script{std::move(replies), 0};
}

ScriptedReply LoopbackServer::replyFor(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = scripts_.find({method, path});
    if (it == scripts_.end()) return ScriptedReply{404, "", "text/plain", {}};
    Script& script = it->second;
    // The last reply repeats once the script runs out: with two replies, the third request has
    // `next` at 2 and gets index 1.
    ScriptedReply reply = script.replies[std::min(script.next, script.replies.size() - 1)];
    ++script.next;
    return reply;
}

void LoopbackServer::record(RecordedRequest request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

// Returns a copy made under the lock, so the caller can walk it while more requests arrive.
std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> LoopbackServer::requests(std::string_view path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_)
        if (r.path == path) out.push_back(r);
    return out;
}

std::string LoopbackServer::refusedURL() {
    int port = 0;
    int fd = bindLoopback(port);
    ::close(fd);  // bound but never listening, now closed: nothing answers on this port
    return "http://127.0.0.1:" + std::to_string(port);
}

RawLoopbackListener::RawLoopbackListener() {
    socket_ = bindLoopback(port_);
    // From here the system queues connections by itself, so a client can connect before serveOnce
    // or acceptRequest is called.
    if (::listen(socket_, 16) != 0) {
        ::close(socket_);
        throw std::runtime_error("cannot listen on a loopback socket");
    }
}

// The threads still poll and accept on the socket, so they are joined before it is closed. One
// that no client reaches gives up after ten seconds, which bounds the wait.
RawLoopbackListener::~RawLoopbackListener() {
    for (auto& t : threads_) t.join();
    if (held_ >= 0) ::close(held_);
    ::close(socket_);
}

std::string RawLoopbackListener::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Returns at once; a thread takes one connection, reads its request and sends `rawReply` byte for
// byte. The future gives the request as read.
std::future<std::string> RawLoopbackListener::serveOnce(std::string rawReply) {
    std::promise<std::string> promise;
    auto future = promise.get_future();
    threads_.emplace_back([fd = socket_, reply = std::move(rawReply), p = std::move(promise)]() mutable {
        std::string request;
        if (waitReadable(fd, std::chrono::seconds{10})) {
            int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                request = readRequest(connection);
                std::size_t sent = 0;
                while (sent < reply.size()) {
                    // send may take only part of the reply, hence the loop. MSG_NOSIGNAL turns a
                    // client that has gone into an error here instead of a SIGPIPE that would end
                    // the process.
                    ssize_t n = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<std::size_t>(n);
                }
                ::shutdown(connection, SHUT_WR);
                // Set before the wait below, so the test gets the request without waiting for the
                // client to close.
                p.set_value(std::move(request));
                // Let the client read the reply and close first, so no reset can overtake it.
                waitReadable(connection, std::chrono::seconds{5});
                ::close(connection);
                return;
            }
        }
        // Reached when no client came or accept failed. The future then gives an empty string
        // rather than a broken promise.
        p.set_value(std::move(request));
    });
    return future;
}

// Reads a request and leaves its connection open and unanswered for waitForClientClose. One
// connection is held at a time, so taking a new one closes the one before.
std::string RawLoopbackListener::acceptRequest(std::chrono::milliseconds limit) {
    if (!waitReadable(socket_, limit)) return {};
    int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return {};
    if (held_ >= 0) ::close(held_);
    held_ = connection;
    return readRequest(connection);
}

bool RawLoopbackListener::waitForClientClose(std::chrono::milliseconds limit) {
    if (held_ < 0) return false;
    // The deadline is fixed once, so bytes that keep arriving are read and dropped without
    // extending the limit.
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitReadable(held_, left)) return false;
        ssize_t n = ::recv(held_, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative result an error such as a reset; both count as
        // the client having closed.
        if (n <= 0) return true;
    }
}

}  // namespace test_support
