#include "platform/net/HttpClient.h"

#include "platform/net/URLEncoding.h"

#include "platform/net/Libcurl.h"

#include <algorithm>
#include <cctype>
#include <coroutine>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::net {

namespace {

// One transfer, shared by the awaiting task and the worker thread. The curl handles belong to the
// worker from the moment the transfer is handed over; the settlement fields are guarded by
// `mutex`, and exactly one of completion, cancellation and detachment settles a transfer.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    std::string requestBody;
    Response response;
    std::optional<std::size_t> maxBodyBytes;
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    std::mutex mutex;
    bool settled = false;
    bool cancelled = false;
    std::optional<Reply> outcome;
    std::coroutine_handle<> waiter;
    runtime::ExternalWork tracking;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (easy) libcurl().easy_cleanup(easy);
        if (mime) libcurl().mime_free(mime);
        if (headerList) libcurl().slist_free_all(headerList);
    }

    // Worker thread: hands the outcome to the waiting task unless it has gone already.
    void complete(Reply reply) {
        std::lock_guard lock(mutex);
        if (settled) return;
        settled = true;
        outcome = std::move(reply);
        tracking.finishWith([h = waiter] { h.resume(); });
    }
};

bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Header text goes onto the wire as it is, so a line break in a value (from a setting or a
// reply) would start a header or a request of its own.
bool isSafeHeader(const Header& h) {
    if (h.name.empty() || !std::all_of(h.name.begin(), h.name.end(), isTokenChar)) return false;
    return h.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

std::string trim(std::string_view s) {
    auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->maxBodyBytes && transfer->response.body.size() + size * count > *transfer->maxBodyBytes) {
        transfer->tooLarge = true;
        return 0;  // curl ends the transfer with a write error
    }
    transfer->response.body.append(data, size * count);
    return size * count;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new status line: an interim reply or a redirect came before; keep only the last.
        transfer->response.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        transfer->response.headers.push_back(Header{trim(line.substr(0, colon)), trim(line.substr(colon + 1))});
    }
    return size * count;
}

TransportError errorFor(CURLcode code, const char* detail) {
    using Kind = TransportError::Kind;
    Kind kind = Kind::other;
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: kind = Kind::invalidAddress; break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT: kind = Kind::cannotConnect; break;
        case CURLE_OPERATION_TIMEDOUT: kind = Kind::timedOut; break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR: kind = Kind::tls; break;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: kind = Kind::connectionLost; break;
        case CURLE_READ_ERROR: kind = Kind::fileUnreadable; break;
        default: break;
    }
    std::string message = libcurl().easy_strerror(code);
    if (detail && *detail) message += std::string(": ") + detail;
    return TransportError{kind, std::move(message)};
}

void ensureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { libcurl().global_init(CURL_GLOBAL_DEFAULT); });
}

// Sets up the easy handle; the error, if the request cannot be sent at all.
std::optional<TransportError> prepare(Transfer& t, Request& request) {
    using Kind = TransportError::Kind;
    if (!isHTTPAddress(request.url)) return TransportError{Kind::invalidAddress, "the address is not a valid http or https URL"};
    for (const Header& h : request.headers)
        if (!isSafeHeader(h)) return TransportError{Kind::invalidRequest, "a header name or value is not allowed"};

    t.easy = libcurl().easy_init();
    if (!t.easy) return TransportError{Kind::other, "could not start a transfer"};
    t.maxBodyBytes = request.maxBodyBytes;
    CURL* e = t.easy;
    libcurl().easy_setopt(e, CURLOPT_URL, request.url.c_str());
    libcurl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by sendOn, which checks each target first (see below).
    libcurl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    libcurl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    libcurl().easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    libcurl().easy_setopt(e, CURLOPT_USERAGENT, "Tovrenna");
    libcurl().easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    libcurl().easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    libcurl().easy_setopt(e, CURLOPT_WRITEDATA, &t);
    libcurl().easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    libcurl().easy_setopt(e, CURLOPT_HEADERDATA, &t);
    libcurl().easy_setopt(e, CURLOPT_PRIVATE, &t);

    // The idle limit: curl measures "no data" as a transfer slower than one byte a second.
    long idleSeconds = std::max<long>(1, static_cast<long>((request.timeout.count() + 999) / 1000));
    libcurl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, request.timeout.count())));
    libcurl().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    libcurl().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    if (request.totalTimeout)
        libcurl().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, request.totalTimeout->count())));

    auto appendHeader = [&t](const std::string& line) { t.headerList = libcurl().slist_append(t.headerList, line.c_str()); };
    for (const Header& h : request.headers) appendHeader(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    // curl would otherwise wait for "100 Continue" before sending a larger body.
    if (!hasHeader(request.headers, "Expect")) appendHeader("Expect:");

    // A POST, PUT or PATCH without a body still says "Content-Length: 0", or servers wait for one.
    if (std::holds_alternative<std::monostate>(request.body) &&
        (request.method == Method::post || request.method == Method::put || request.method == Method::patch))
        request.body = std::string();
    const bool hasRawBody = std::holds_alternative<std::string>(request.body);
    if (hasRawBody && !hasHeader(request.headers, "Content-Type")) {
        // Without this curl labels every body as a form; we send only the type we were given.
        appendHeader("Content-Type:");
    }
    libcurl().easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

    const std::string method(methodName(request.method));
    if (auto* form = std::get_if<MultipartForm>(&request.body)) {
        t.mime = libcurl().mime_init(e);
        for (const FormPart& part : form->parts) {
            curl_mimepart* p = libcurl().mime_addpart(t.mime);
            libcurl().mime_name(p, part.name.c_str());
            if (auto* bytes = std::get_if<std::string>(&part.content)) {
                libcurl().mime_data(p, bytes->data(), bytes->size());
                if (part.fileName) libcurl().mime_filename(p, part.fileName->c_str());
            } else {
                const auto& file = std::get<std::filesystem::path>(part.content);
                if (libcurl().mime_filedata(p, file.c_str()) != CURLE_OK)
                    return TransportError{Kind::fileUnreadable, "a file of the form cannot be read"};
                if (part.fileName) libcurl().mime_filename(p, part.fileName->c_str());
            }
            if (part.contentType) libcurl().mime_type(p, part.contentType->c_str());
        }
        libcurl().easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
        if (request.method != Method::post) libcurl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (hasRawBody) {
        t.requestBody = std::move(std::get<std::string>(request.body));
        libcurl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.requestBody.size()));
        libcurl().easy_setopt(e, CURLOPT_POSTFIELDS, t.requestBody.data());
        if (request.method != Method::post) libcurl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (request.method == Method::head) {
        libcurl().easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (request.method == Method::get) {
        libcurl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        libcurl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    return std::nullopt;
}

}  // namespace

// The worker: one curl multi handle driven by one thread. Other threads only queue work and wake
// it; the multi and easy handles are touched on the worker alone.
struct HttpClient::Core {
    CURLM* multi = nullptr;
    std::mutex mutex;
    std::vector<std::shared_ptr<Transfer>> incoming;
    std::vector<std::shared_ptr<Transfer>> aborts;
    bool stopping = false;
    std::thread worker;

    Core() {
        ensureCurlInitialised();
        multi = libcurl().multi_init();
        worker = std::thread([this] { run(); });
    }
    ~Core() { libcurl().multi_cleanup(multi); }

    void start(std::shared_ptr<Transfer> t) {
        {
            std::lock_guard lock(mutex);
            if (!stopping) {
                incoming.push_back(std::move(t));
                t = nullptr;
            }
        }
        // A task made before its client went away: nothing will run it.
        if (t) t->complete(TransportError{TransportError::Kind::cancelled, "the HTTP client shut down"});
        libcurl().multi_wakeup(multi);
    }
    void abort(std::shared_ptr<Transfer> t) {
        {
            std::lock_guard lock(mutex);
            if (stopping) return;
            aborts.push_back(std::move(t));
        }
        libcurl().multi_wakeup(multi);
    }
    void shutdown() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        libcurl().multi_wakeup(multi);
        if (worker.joinable()) worker.join();
    }

    void run() {
        std::unordered_map<CURL*, std::shared_ptr<Transfer>> active;
        for (;;) {
            std::vector<std::shared_ptr<Transfer>> added, aborted;
            bool stop = false;
            {
                std::lock_guard lock(mutex);
                added.swap(incoming);
                aborted.swap(aborts);
                stop = stopping;
            }
            for (auto& t : added) {
                bool settled = false;
                {
                    std::lock_guard lock(t->mutex);
                    settled = t->settled;
                }
                if (settled) continue;  // cancelled before we got to it
                active.emplace(t->easy, t);
                libcurl().multi_add_handle(multi, t->easy);
            }
            for (auto& t : aborted) {
                if (active.erase(t->easy)) libcurl().multi_remove_handle(multi, t->easy);
            }
            if (stop) break;

            int running = 0;
            libcurl().multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = libcurl().multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                CURL* easy = message->easy_handle;
                CURLcode code = message->data.result;
                auto it = active.find(easy);
                if (it == active.end()) continue;
                std::shared_ptr<Transfer> t = std::move(it->second);
                active.erase(it);
                libcurl().multi_remove_handle(multi, easy);
                if (code == CURLE_OK) {
                    long status = 0;
                    libcurl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                    t->response.status = static_cast<int>(status);
                    t->complete(std::move(t->response));
                } else if (t->tooLarge) {
                    t->complete(TransportError{TransportError::Kind::tooLarge, "the reply is larger than the request allows"});
                } else {
                    t->complete(errorFor(code, t->errorBuffer));
                }
            }
            libcurl().multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (auto& [easy, t] : active) {
            libcurl().multi_remove_handle(multi, easy);
            t->complete(TransportError{TransportError::Kind::cancelled, "the HTTP client shut down"});
        }
        std::lock_guard lock(mutex);
        for (auto& t : incoming)
            t->complete(TransportError{TransportError::Kind::cancelled, "the HTTP client shut down"});
        incoming.clear();
    }
};

namespace {

// Suspends the task until its transfer settles. Lives in the coroutine frame, so its destructor
// also runs when a loop destroys a task that is still waiting: the transfer is then aborted and
// never reports back to that loop.
struct TransferAwaiter {
    std::shared_ptr<HttpClient::Core> core;
    std::shared_ptr<Transfer> transfer;
    runtime::TaskContext context;
    runtime::CancellationRegistration registration;

    TransferAwaiter(std::shared_ptr<HttpClient::Core> c, std::shared_ptr<Transfer> t, runtime::TaskContext ctx)
        : core(std::move(c)), transfer(std::move(t)), context(std::move(ctx)) {}
    TransferAwaiter(const TransferAwaiter&) = delete;
    TransferAwaiter& operator=(const TransferAwaiter&) = delete;

    ~TransferAwaiter() {
        registration.reset();
        bool detached = false;
        {
            std::lock_guard lock(transfer->mutex);
            if (!transfer->settled) {
                transfer->settled = true;
                transfer->tracking.finish();
                detached = true;
            }
        }
        if (detached) core->abort(transfer);
    }

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> h) {
        if (context.token.isCancelled()) {
            std::lock_guard lock(transfer->mutex);
            transfer->settled = true;
            transfer->cancelled = true;
            return false;
        }
        {
            std::lock_guard lock(transfer->mutex);
            transfer->waiter = h;
            transfer->tracking = context.loop->trackExternalWork();
        }
        std::weak_ptr<HttpClient::Core> weakCore = core;
        registration = context.token.onCancel([t = transfer, weakCore] {
            {
                std::lock_guard lock(t->mutex);
                if (t->settled) return;
                t->settled = true;
                t->cancelled = true;
                t->tracking.finishWith([h = t->waiter] { h.resume(); });
            }
            if (auto c = weakCore.lock()) c->abort(t);
        });
        core->start(transfer);
        return true;
    }

    Reply await_resume() {
        registration.reset();
        std::lock_guard lock(transfer->mutex);
        if (transfer->cancelled) throw runtime::CancelledError();
        return std::move(*transfer->outcome);
    }
};

// Scheme, host and port of an address (the port filled in from the scheme when not given).
struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

// The absolute address `location` names, read against `base`, and its origin; nothing when it
// does not parse.
std::optional<std::pair<std::string, Origin>> resolveLocation(const std::string& base, const std::string& location) {
    CURLU* url = libcurl().url();
    if (!url) return std::nullopt;
    std::optional<std::pair<std::string, Origin>> out;
    auto part = [url](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* text = nullptr;
        if (libcurl().url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
        std::string value(text);
        libcurl().free(text);
        return value;
    };
    if (libcurl().url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        libcurl().url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
        auto full = part(CURLUPART_URL, 0);
        auto scheme = part(CURLUPART_SCHEME, 0);
        auto host = part(CURLUPART_HOST, 0);
        auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
        if (full && scheme && host && port) {
            std::transform(host->begin(), host->end(), host->begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            out.emplace(std::move(*full), Origin{std::move(*scheme), std::move(*host), std::move(*port)});
        }
    }
    libcurl().url_cleanup(url);
    return out;
}

std::optional<Origin> originOf(const std::string& address) {
    auto resolved = resolveLocation(address, address);
    if (!resolved) return std::nullopt;
    return resolved->second;
}

constexpr int maxRedirects = 10;

bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The request a redirect asks for: same headers, the new address; 303 (and 301/302 after a POST)
// turns into a GET without a body, as browsers do; 307 and 308 keep the method and the body.
void redirect(Request& request, int status, std::string target) {
    request.url = std::move(target);
    const bool toGet = status == 303 ? request.method != Method::head
                                     : (status == 301 || status == 302) && request.method == Method::post;
    if (toGet) {
        request.method = Method::get;
        request.body = std::monostate{};
        std::erase_if(request.headers, [](const Header& h) {
            return hasHeader({h}, "Content-Type") || hasHeader({h}, "Content-Length");
        });
    }
}

// Sends the request and follows a redirect only when it stays on the request's own scheme, host
// and port: the request's headers (the service key among them) and body would go wherever the
// redirect points, so any other redirect comes back as the reply it is.
runtime::Task<Reply> sendOn(std::shared_ptr<HttpClient::Core> core, Request request) {
    const std::optional<Origin> origin = originOf(request.url);
    for (int hop = 0;; ++hop) {
        auto transfer = std::make_shared<Transfer>();
        if (std::optional<TransportError> error = prepare(*transfer, request)) co_return *error;
        runtime::TaskContext context = co_await runtime::currentContext();
        TransferAwaiter wait(core, transfer, context);
        Reply reply = co_await wait;

        auto* response = std::get_if<Response>(&reply);
        if (!response || !isFollowedRedirect(response->status) || hop >= maxRedirects || !origin) co_return reply;
        std::optional<std::string> location = headerValue(response->headers, "Location");
        if (!location) co_return reply;
        auto target = resolveLocation(request.url, *location);
        if (!target || target->second != *origin) co_return reply;
        // The worker is done with the transfer: a raw body it was given can be sent again.
        if (std::holds_alternative<std::string>(request.body)) request.body = std::move(transfer->requestBody);
        redirect(request, response->status, std::move(target->first));
    }
}

runtime::Task<Response> fetchOn(std::shared_ptr<HttpClient::Core> core, Request request) {
    Reply reply = co_await sendOn(std::move(core), std::move(request));
    co_return responseOrThrow(std::move(reply));
}

}  // namespace

HttpClient::HttpClient() : core_(std::make_shared<Core>()) {}

HttpClient::~HttpClient() { core_->shutdown(); }

std::shared_ptr<HttpClient> HttpClient::create() { return std::shared_ptr<HttpClient>(new HttpClient()); }

HttpClient& HttpClient::shared() {
    // Never destroyed: transfers may still be running while static objects go away at exit.
    static HttpClient* client = new HttpClient();
    return *client;
}

runtime::Task<Reply> HttpClient::send(Request request) { return sendOn(core_, std::move(request)); }

runtime::Task<Response> HttpClient::fetch(Request request) { return fetchOn(core_, std::move(request)); }

}  // namespace platform::net
