#include "platform/ui/BrowserHost.h"

#include "platform/json/Parser.h"
#include "platform/json/Writer.h"
#include "platform/net/HttpServer.h"
#include "platform/runtime/SecureRandom.h"
#include "platform/ui/Application.h"
#include "platform/ui/AssetCatalog.h"
#include "platform/ui/BrowserExtras.h"
#include "platform/ui/BrowserPage.h"
#include "platform/ui/HtmlRenderer.h"
#include "platform/ui/PageMedia.h"


#include <cctype>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>

namespace platform::ui {

namespace {

constexpr const char* contentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; media-src 'self'; connect-src 'self'; "
    "font-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
constexpr const char* cookieName = "tovrenna_session";
constexpr std::size_t maxActionBody = 256 * 1024;
constexpr std::size_t maxText = 100'000;
// A chunk is about 100 ms; this leaves room for 100 ms of 192 kHz stereo and refuses floods.
constexpr std::size_t maxMicrophoneChunk = 128 * 1024;
constexpr std::size_t pageIdLength = 32;  // a page's id: 32 hex digits

std::string randomToken() {
    auto token = runtime::secureRandomHex(32);
    if (!token) throw std::runtime_error("no secure random bytes for the session token");
    return *token;
}

bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string cookieValue(const std::string& header, std::string_view name) {
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        std::string_view part(header.data() + pos, end - pos);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
            return std::string(part.substr(name.size() + 1));
        pos = end + 1;
    }
    return {};
}

bool isHex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool isActionId(std::string_view id) { return isHex(id, 16); }

// A header holding a whole decimal number within [low, high], or none.
std::optional<std::uint64_t> headerNumber(const net::http::Request& req, const char* name, std::uint64_t low,
                                          std::uint64_t high) {
    if (!req.hasHeader(name)) return std::nullopt;
    const std::string text = req.header(name);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Why a page ended its stream, in the app's words; the page's own text never reaches the app.
std::optional<std::optional<std::string>> microphoneEndError(const json::Value* reason) {
    if (!reason) return std::optional<std::string>{};
    if (!reason->isString()) return std::nullopt;
    const std::string& r = reason->asString();
    if (r == "denied") return std::optional<std::string>{microphoneDeniedError};
    if (r == "unavailable") return std::optional<std::string>{microphoneUnavailableError};
    if (r == "failed") return std::optional<std::string>{"the browser's microphone stopped working"};
    if (r == "closed") return std::optional<std::string>{"the page using the microphone was closed"};
    return std::nullopt;
}

void reply(net::http::Response& res, int status, const std::string& body, const char* type) {
    res.status = status;
    res.setContent(body, type);
}

// What a person who opened the address without the token (or with an old one) reads.
void replyNeedsToken(net::http::Response& res) {
    reply(res, 403,
          "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tovrenna</title></head><body>"
          "<h1>Open the address Tovrenna printed</h1>"
          "<p>This page needs the session token that Tovrenna printed when it started: open the whole "
          "address it printed (it ends with <code>?token=</code> and a long code). If Tovrenna was "
          "started again since, its new address has a new token.</p></body></html>",
          "text/html; charset=utf-8");
}

void replyError(net::http::Response& res, int status, std::string_view message) {
    std::string body = "{\"error\":";
    json::appendQuoted(body, message);
    body += '}';
    reply(res, status, body, "application/json");
}

// Turns a posted action into an input, or says what is wrong with it.
std::variant<ActionInput, std::string> parseInput(const json::Object& body) {
    const json::Value* kind = body.find("kind");
    if (!kind || !kind->isString()) return std::string("the action has no kind");
    const json::Value* value = body.find("value");
    const std::string& k = kind->asString();
    if (k == "tap") return ActionInput{TapInput{}};
    if (k == "long") return ActionInput{LongPressInput{}};
    if (k == "text") {
        if (!value || !value->isString()) return std::string("a text action needs a string value");
        if (value->asString().size() > maxText) return std::string("the text is too long");
        return ActionInput{TextInput{value->asString()}};
    }
    if (k == "toggle") {
        if (!value || !value->isBool()) return std::string("a toggle action needs a true or false value");
        return ActionInput{ToggleInput{value->asBool()}};
    }
    if (k == "focus") {
        if (!value || !value->isBool()) return std::string("a focus action needs a true or false value");
        return ActionInput{FocusInput{value->asBool()}};
    }
    if (k == "date") {
        if (!value || !value->isNumber()) return std::string("a date action needs milliseconds since 1970");
        double ms = value->asDouble();
        // Only what a Date holds; beyond that the conversion would wrap around to another date.
        const auto ofDate = [](Date d) {
            return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(d.time_since_epoch()).count());
        };
        if (!std::isfinite(ms) || ms < ofDate(earliestDate()) || ms > ofDate(latestDate()))
            return std::string("the date is out of range");
        return ActionInput{DateInput{Date{std::chrono::milliseconds{static_cast<std::int64_t>(ms)}}}};
    }
    if (k == "size") {
        if (!value || !value->isArray() || value->asArray().size() != 2) return std::string("a size action needs two numbers");
        double v[2];
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& n = value->asArray()[i];
            if (!n.isNumber() || !std::isfinite(n.asDouble()) || n.asDouble() < 0 || n.asDouble() > 1e6)
                return std::string("a size action needs two numbers");
            v[i] = n.asDouble();
        }
        return ActionInput{SizeInput{Size{v[0], v[1]}}};
    }
    if (k == "rows") {
        // The keys of the first and last row in view (as the page's data-k has them), or null. A
        // placeholder's key holding a run of rows not built is followed by "+" and the count of
        // rows into the run ("0123456789ab+17").
        if (!value || value->isNull()) return ActionInput{RowsInput{}};
        std::uint64_t keys[2];
        std::size_t into[2] = {0, 0};
        if (!value->isArray() || value->asArray().size() != 2) return std::string("a rows action needs two row keys or null");
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& n = value->asArray()[i];
            if (!n.isString()) return std::string("a rows action needs two row keys or null");
            std::string_view text = n.asString();
            if (text.size() > static_cast<std::size_t>(keyDigits) && text[keyDigits] == '+') {
                std::string_view count = text.substr(keyDigits + 1);
                if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string_view::npos)
                    return std::string("a rows action needs two row keys or null");
                into[i] = std::stoul(std::string(count));
                text = text.substr(0, keyDigits);
            }
            if (text.size() != static_cast<std::size_t>(keyDigits) || text.find_first_not_of("0123456789abcdef") != std::string_view::npos)
                return std::string("a rows action needs two row keys or null");
            keys[i] = std::stoull(std::string(text), nullptr, 16);
        }
        return ActionInput{RowsInput{std::pair{keys[0], keys[1]}, {into[0], into[1]}}};
    }
    if (k == "drag") {
        const json::Value* phase = body.find("phase");
        if (!phase || !phase->isString() || (phase->asString() != "changed" && phase->asString() != "ended"))
            return std::string("a drag action needs a phase of changed or ended");
        if (!value || !value->isArray() || value->asArray().size() != 4) return std::string("a drag action needs four numbers");
        double v[4];
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& n = value->asArray()[i];
            if (!n.isNumber() || !std::isfinite(n.asDouble()) || std::abs(n.asDouble()) > 1e6)
                return std::string("a drag action needs four numbers");
            v[i] = n.asDouble();
        }
        return ActionInput{DragInput{phase->asString() == "changed" ? DragInput::Phase::changed : DragInput::Phase::ended,
                                     DragValue{v[0], v[1], v[2], v[3]}}};
    }
    return std::string("unknown action kind");
}

}  // namespace

std::variant<PostedAction, std::string> decodePostedAction(std::string_view text) {
    json::Object body;
    try {
        body = json::parseObject(text);
    } catch (const json::ParseError& e) {
        return std::string("the action is not a JSON object: ") + e.what();
    }
    const json::Value* id = body.find("id");
    if (!id || !id->isString() || !isActionId(id->asString())) return std::string("the action has no valid id");
    const json::Value* window = body.find("window");
    if (!window || !window->isInteger() || window->asInt() < 0)
        return std::string("the action must name the window it was chosen in");
    auto parsed = parseInput(body);
    if (auto* problem = std::get_if<std::string>(&parsed)) return std::move(*problem);
    return PostedAction{.id = id->asString(),
                        .window = static_cast<std::uint64_t>(window->asInt()),
                        .input = std::get<ActionInput>(std::move(parsed))};
}

std::filesystem::path BrowserHostOptions::defaultResourcesDir() {
    if (const char* dir = std::getenv("TOVRENNA_RESOURCES")) return dir;
    return TOVRENNA_RESOURCES_DIR;
}

std::optional<std::uint16_t> BrowserHostOptions::parsePort(std::string_view text) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The microphone streams, as the server threads and the loop thread both see them.
struct MicrophoneState {
    bool available = false;  // a sink was given
    bool wanted = false;
    std::uint64_t stream = 0;  // the latest stream; 0 before the first
    bool finished = true;      // the latest stream has ended (or never began)
    bool hadAudio = false;
    std::string owner;  // the page that claimed the latest stream; empty until one posts

    // What the page is told: the stream to capture for, or 0 for none.
    std::uint64_t shown() const { return wanted ? stream : 0; }
};

// A page's event stream waiting for news: woken on its own, so that what wakes the others (a
// reply written, an action answered) does not wake every open page.
struct StreamWaiter {
    std::condition_variable wake;
    std::string page;  // the page's id (32 hex digits), or empty when it gave none
};

// State shared between the loop thread and the server threads.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t version = 0;
    std::uint64_t htmlVersion = 0;  // the version at which the html last changed
    std::uint64_t generation = 0;   // the host's window that html was drawn from (the newest)
    std::shared_ptr<const WindowDrawing> drawing = std::make_shared<const WindowDrawing>();
    // The window's html as a JSON string, written when a page first needs the whole window.
    std::optional<std::string> htmlJson;
    // The elements that changed at htmlVersion, as a JSON array of [key, html] pairs, for pages
    // that have the window drawn before (at patchBase); none when the window goes whole.
    std::optional<std::string> patchJson;
    std::uint64_t patchBase = 0;
    std::vector<std::pair<std::uint64_t, std::string>> opened;  // (version, url)
    std::vector<std::pair<std::uint64_t, PageRequest>> requests;  // (version, request), the latest few
    bool stopping = false;
    std::size_t openStreams = 0;  // pages' event streams not yet told the app stopped
    // Requests whose reply is not written yet (event streams included). The server takes a
    // connection it shut for reading for a closed one and would drop the reply.
    std::size_t inFlight = 0;
    // The window event of `version`, written once for every page that had the window `previous`
    // (nearly all have the same), so many open pages cost one copy of the window, not one each.
    std::uint64_t eventsVersion = 0;
    std::map<std::uint64_t, std::shared_ptr<const std::string>> events;  // previous -> event
    Host* host = nullptr;  // loop thread only; null once stopped
    // The open streams. A window that an action of a page brought goes first to that page's
    // stream; the others catch up once it has taken it and the action has its answer, and only
    // when the actions pause (othersQuiet after the last), or at the latest othersLatest after
    // the first window they missed: waking every open page on every tap would make each tap pay
    // for them all, and a page nobody is using needs no window sooner than a person sees it.
    std::vector<StreamWaiter*> waiters;
    std::string actingPage;  // whose action the loop is performing
    bool answerAwaited = false;  // that action's answer has yet to be written
    std::string heldFor;     // the page the others wait for; empty when none
    bool heldForStream = false;  // its stream has yet to take the window
    bool heldForAnswer = false;  // its action has yet to be answered
    static constexpr std::chrono::milliseconds othersQuiet{30}, othersLatest{200};
    bool othersDue = false;  // the other pages have a window to catch up on
    std::chrono::steady_clock::time_point othersSince, quietUntil;
    std::condition_variable othersWake;  // the thread that wakes the other pages
    // With the mutex held: every stream hears of the newest version.
    void wakeStreams() {
        heldFor.clear();
        heldForStream = heldForAnswer = false;
        othersDue = false;
        for (auto* w : waiters) w->wake.notify_one();
    }
    // With the mutex held: an action is under way, so the other pages wait for it too.
    void postponeOthers() {
        if (othersDue) quietUntil = std::chrono::steady_clock::now() + othersQuiet;
    }
    // With the mutex held: the held page has what it waited for; the others catch up once it
    // has both and the actions pause.
    void served(const std::string& page, bool stream) {
        if (heldFor.empty() || heldFor != page) return;
        (stream ? heldForStream : heldForAnswer) = false;
        if (heldForStream || heldForAnswer) return;
        heldFor.clear();
        const auto now = std::chrono::steady_clock::now();
        quietUntil = now + othersQuiet;
        if (!othersDue) {
            othersDue = true;
            othersSince = now;
            othersWake.notify_one();
        }
    }
    // The other pages' thread: wakes them when their time has come; returns when the app stops.
    void wakeOthersWhenDue() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (!othersDue) {
                othersWake.wait(lock);
                continue;
            }
            const auto due = std::min(quietUntil, othersSince + othersLatest);
            if (std::chrono::steady_clock::now() < due) {
                othersWake.wait_until(lock, due);
                continue;
            }
            wakeStreams();
        }
    }
    MicrophoneState microphone;
    MicrophoneSink sink;  // called on the loop thread only
};

static const char* requestKindName(PageRequest::Kind kind) {
    switch (kind) {
        case PageRequest::Kind::copy: return "copy";
        case PageRequest::Kind::scrollTo: return "scrollTo";
        case PageRequest::Kind::endEditing: return "endEditing";
        case PageRequest::Kind::askNotificationPermission: return "askNotificationPermission";
        case PageRequest::Kind::showNotification: return "showNotification";
        case PageRequest::Kind::service: return "service";
    }
    return "endEditing";
}

// A tag the page may report a click on: what showNotification was given, short and plain.
static bool plainNotificationTag(const std::string& tag) {
    if (tag.empty() || tag.size() > 64) return false;
    for (char c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

struct BrowserHost::Impl {
    Host& host;
    runtime::MainLoop& loop;
    BrowserHostOptions options;
    AssetCatalog assets;
    std::string palette;
    std::string token;
    std::uint16_t port = 0;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    net::http::Server server;
    std::thread thread;
    std::thread othersThread;  // wakes the pages that did not act (Shared::wakeOthersWhenDue)
    std::size_t openedSeen = 0;
    std::shared_ptr<const WindowDrawing> drawing = std::make_shared<const WindowDrawing>();  // the last published
    bool stopped = false;
    BlobImageServer blobImages;
    LifecycleReporter lifecycle;
    observe::Cancellable requestsWatch;

    Application& application() const { return options.application ? *options.application : Application::shared(); }

    Impl(Host& h, BrowserHostOptions o)
        : host(h), loop(h.loop()), options(std::move(o)), blobImages(options.blobs), lifecycle(options.notifications) {}

    // Loop thread: a request of the app goes out with the next window.
    void request(const PageRequest& r) {
        std::lock_guard lock(shared->mutex);
        ++shared->version;
        shared->requests.emplace_back(shared->version, r);
        if (shared->requests.size() > 64) shared->requests.erase(shared->requests.begin());
        shared->wakeStreams();
    }
    // With the lock held: the requests newer than `since`, as a JSON array.
    void appendRequests(std::string& body, std::uint64_t since) const {
        body += '[';
        bool first = true;
        for (const auto& [v, r] : shared->requests) {
            if (v <= since) continue;
            if (!first) body += ',';
            first = false;
            body += "{\"kind\":";
            json::appendQuoted(body, requestKindName(r.kind));
            body += ",\"value\":";
            json::appendQuoted(body, r.value);
            if (r.kind == PageRequest::Kind::service) {
                body += ",\"service\":";
                json::appendQuoted(body, r.service);
            }
            body += '}';
        }
        body += ']';
    }

    bool authorised(const net::http::Request& req) const {
        std::string header = req.header("X-Session-Token");
        if (!header.empty()) return sameSecret(header, token);
        return sameSecret(cookieValue(req.header("Cookie"), cookieName), token);
    }
    bool rightHost(const net::http::Request& req) const {
        std::string host = req.header("Host");
        std::string p = std::to_string(port);
        return host == "127.0.0.1:" + p || host == "localhost:" + p;
    }
    const ExtraPage* findExtraPage(const net::http::Request& req) const {
        for (const auto& extra : options.extraPages)
            if (extra.method == req.method && extra.path == req.path) return &extra;
        return nullptr;
    }
    static void serveExtraPage(const ExtraPage& extra, const net::http::Request& req, net::http::Response& res) {
        ExtraPageRequest request{req.method, req.path, {}};
        for (const auto& [name, value] : req.params) request.fields.emplace(name, value);  // first value wins
        ExtraPageReply answer;
        try {
            answer = extra.handle(request);
        } catch (const std::exception&) {
            answer = {500, "<!doctype html><title>Error</title><p>Something went wrong. Please try again.</p>"};
        }
        // These pages have no script and may post their own forms (the window's policy allows no
        // form), and their posts must name this origin (a no-referrer page's post says "null").
        res.headers.erase("Content-Security-Policy");
        res.setHeader("Content-Security-Policy",
                       "default-src 'none'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'");
        res.headers.erase("Referrer-Policy");
        res.setHeader("Referrer-Policy", "same-origin");
        reply(res, answer.status, answer.html, "text/html; charset=utf-8");
    }
    bool rightOrigin(const net::http::Request& req) const {
        if (!req.hasHeader("Origin")) return true;
        std::string origin = req.header("Origin");
        std::string p = std::to_string(port);
        return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
    }

    // Loop thread: after every render, publish the window if it changed. Pages that have the
    // window drawn before get only the elements that changed; the pieces are found here, once,
    // so a tap costs the same however many pages are open.
    void publish(const RenderedTree& tree) {
        auto next = std::make_shared<WindowDrawing>(drawWindow(tree));
        blobImages.publish(tree);
        const auto& opened = host.openedURLs();
        const bool changed = next->html != drawing->html;
        std::optional<std::string> patchJson;
        if (changed && !drawing->html.empty()) {
            if (auto patch = diffWindows(*drawing, *next)) {
                std::string json = "[";
                for (const auto& piece : patch->pieces) {
                    if (json.size() > 1) json += ',';
                    json += "[\"";
                    appendKey(json, piece.key);
                    json += "\",";
                    json::appendQuoted(json, piece.html);
                    json += ']';
                }
                json += ']';
                patchJson = std::move(json);
            }
        }
        std::shared_ptr<const WindowDrawing> drawn = changed ? std::shared_ptr<const WindowDrawing>(next) : drawing;
        drawing = drawn;
        std::lock_guard lock(shared->mutex);
        shared->generation = tree.generation;
        bool newUrls = opened.size() > openedSeen;
        if (!changed && !newUrls) return;
        ++shared->version;
        if (changed) {
            shared->patchBase = shared->htmlVersion;
            shared->htmlVersion = shared->version;
            shared->drawing = std::move(drawn);
            shared->htmlJson.reset();
            shared->patchJson = std::move(patchJson);
        }
        for (; openedSeen < opened.size(); ++openedSeen) {
            const std::string& url = opened[openedSeen];
            // The mail app is the outbox page here.
            if (url == "message://") {
                if (options.mailPagePath)
                    shared->opened.emplace_back(shared->version, "http://localhost:" + std::to_string(port) + *options.mailPagePath);
                continue;
            }
            shared->opened.emplace_back(shared->version, url);
        }
        bool first = false;
        if (!shared->actingPage.empty())
            for (auto* w : shared->waiters)
                if (w->page == shared->actingPage) {
                    w->wake.notify_one();
                    first = true;
                }
        if (first) {
            shared->heldFor = shared->actingPage;
            shared->heldForStream = true;
            shared->heldForAnswer = shared->answerAwaited;
        } else {
            shared->wakeStreams();
        }
    }

    // Hands the end of the latest stream to the loop, after every chunk posted before it.
    // Call with the mutex held.
    void endMicrophoneStream(std::optional<std::string> error) {
        shared->microphone.finished = true;
        loop.post([weak = std::weak_ptr<Shared>(shared), error = std::move(error)] {
            auto s = weak.lock();
            if (s && s->host && s->sink.onEnd) s->sink.onEnd(error);
        });
    }
    // Starts a new stream for the pages to claim. Call with the mutex held.
    void beginMicrophoneStream() {
        auto& m = shared->microphone;
        ++m.stream;
        m.finished = false;
        m.hadAudio = false;
        m.owner.clear();
        ++shared->version;
        shared->wakeStreams();
    }
    // Whether `page` may post for `stream`; claims the stream for it when nobody has. Call with the
    // mutex held. An empty answer means yes; otherwise it says why not.
    std::optional<std::string> microphoneRefusal(std::uint64_t stream, const std::string& page) {
        auto& m = shared->microphone;
        if (stream > m.stream) return "that microphone stream has not begun";
        if (stream < m.stream || m.finished) return "that microphone stream is over";
        if (m.owner.empty()) m.owner = page;
        if (m.owner != page) return "another page has the microphone";
        return std::nullopt;
    }

    void routes();
    struct EventStream {
        std::uint64_t sent = 0;  // the newest version the page has
        bool open = false;       // counted in Shared::openStreams, and waiting in Shared::waiters
        StreamWaiter waiter;
    };
    bool streamEvents(EventStream& stream, net::http::DataSink& sink);
    std::string windowEvent(std::uint64_t previous);
    void streamEnded(EventStream& stream) {
        std::lock_guard lock(shared->mutex);
        if (!stream.open) return;
        stream.open = false;
        --shared->openStreams;
        std::erase(shared->waiters, &stream.waiter);
        if (!shared->heldFor.empty() && shared->heldFor == stream.waiter.page) shared->wakeStreams();
        shared->changed.notify_all();
    }
    void handleAction(const net::http::Request& req, net::http::Response& res);
    void handleLifecycle(const net::http::Request& req, net::http::Response& res);
    void handlePageNotification(const net::http::Request& req, net::http::Response& res);
    void pageServiceRoutes();
    void mediaRoutes();
    void handleMicrophoneChunk(const net::http::Request& req, net::http::Response& res);
    void handleMicrophoneEnd(const net::http::Request& req, net::http::Response& res);
};

void BrowserHost::Impl::routes() {
    // The server gives each connection a thread of its own, keeps a page's connection for all
    // its posts (a new connection every few actions would cost them far more than the action),
    // and sends small writes at once.
    server.setPayloadMaxLength(maxActionBody);
    server.setDefaultHeaders({{"Content-Security-Policy", contentSecurityPolicy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"X-Frame-Options", "DENY"},
                                {"Cache-Control", "no-store"}});
    server.setLogger([this](const net::http::Request& req, const net::http::Response&) {
        // Called once a reply has been written.
        std::lock_guard lock(shared->mutex);
        if (shared->inFlight > 0) --shared->inFlight;
        // An action's answer is out: the pages held for it may take the new window.
        if (req.path == "/action") shared->served(req.header("X-Page"), false);
        shared->changed.notify_all();
    });
    server.setPreRoutingHandler([this](const net::http::Request& req, net::http::Response& res) {
        {
            std::lock_guard lock(shared->mutex);
            ++shared->inFlight;
        }
        if (!rightHost(req)) {
            replyError(res, 403, "wrong host");
            return net::http::Routing::handled;
        }
        const bool page = req.method == "GET" && req.path == "/";
        // The first visit trades the printed token for a cookie, then drops it from the address.
        if (page && req.hasParam("token")) {
            if (!sameSecret(req.param("token"), token)) {
                replyNeedsToken(res);
                return net::http::Routing::handled;
            }
            res.setHeader("Set-Cookie", std::string(cookieName) + "=" + token + "; HttpOnly; SameSite=Strict; Path=/");
            res.setRedirect("/", 303);
            return net::http::Routing::handled;
        }
        if (const ExtraPage* extra = findExtraPage(req); extra && extra->open) {
            if (req.method != "GET" && !extra->crossSite && !rightOrigin(req)) {
                replyError(res, 403, "wrong origin");
                return net::http::Routing::handled;
            }
            return net::http::Routing::unhandled;  // the form is read before its handler runs
        }
        if (!authorised(req)) {
            if (page)
                replyNeedsToken(res);
            else
                replyError(res, 403, "this address needs the session token the app printed at start");
            return net::http::Routing::handled;
        }
        if (req.method != "GET" && !rightOrigin(req)) {
            replyError(res, 403, "wrong origin");
            return net::http::Routing::handled;
        }
        return net::http::Routing::unhandled;
    });

    server.get("/", [this](const net::http::Request&, net::http::Response& res) {
        std::lock_guard lock(shared->mutex);
        reply(res, 200, browserPageShell(token, shared->version, shared->drawing->html, shared->microphone.shown()),
              "text/html; charset=utf-8");
    });
    server.get("/app.js", [](const net::http::Request&, net::http::Response& res) {
        reply(res, 200, std::string(browserPageScript()), "text/javascript; charset=utf-8");
    });
    server.get("/microphone.js", [](const net::http::Request&, net::http::Response& res) {
        reply(res, 200, std::string(browserMicrophoneScript()), "text/javascript; charset=utf-8");
    });
    server.get("/app.css", [](const net::http::Request&, net::http::Response& res) {
        reply(res, 200, std::string(browserPageStyles()), "text/css; charset=utf-8");
    });
    server.get("/palette.css", [this](const net::http::Request&, net::http::Response& res) {
        reply(res, 200, palette, "text/css; charset=utf-8");
    });
    auto svg = [](net::http::Response& res, const std::string& body) {
        // An SVG opened on its own must not run script either.
        res.setHeader("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
        reply(res, 200, body, "image/svg+xml");
    };
    server.get("/favicon.ico", [](const net::http::Request&, net::http::Response& res) { res.status = 204; });
    server.get("/placeholder.svg", [svg](const net::http::Request&, net::http::Response& res) {
        svg(res, AssetCatalog::placeholderSvg());
    });
    server.get(R"(/images/([^/]+)\.svg)", [this, svg](const net::http::Request& req, net::http::Response& res) {
        auto image = assets.imageSvg(req.matches[1].str());
        svg(res, image ? *image : AssetCatalog::placeholderSvg());
    });
    server.get("/events", [this](const net::http::Request& req, net::http::Response& res) {
        // The browser names the last window it got when it reconnects; a new page, the one it drew.
        std::string sinceText = req.header("Last-Event-ID");
        if (sinceText.empty()) sinceText = req.param("since");
        std::uint64_t since = 0;
        if (!sinceText.empty()) {
            auto [end, ec] = std::from_chars(sinceText.data(), sinceText.data() + sinceText.size(), since);
            if (ec != std::errc() || end != sinceText.data() + sinceText.size()) {
                replyError(res, 400, "since must be a version number");
                return;
            }
        }
        res.setHeader("Cache-Control", "no-store");
        auto stream = std::make_shared<EventStream>();
        stream->sent = since;
        stream->open = true;
        if (std::string page = req.param("page"); isHex(page, pageIdLength)) stream->waiter.page = page;
        {
            std::lock_guard lock(shared->mutex);
            ++shared->openStreams;
            shared->waiters.push_back(&stream->waiter);
        }
        res.setChunkedContentProvider(
            "text/event-stream", [this, stream](std::size_t, net::http::DataSink& sink) { return streamEvents(*stream, sink); },
            [this, stream](bool) { streamEnded(*stream); });
    });
    server.post("/action", [this](const net::http::Request& req, net::http::Response& res) { handleAction(req, res); });
    server.get("/extras.js", [](const net::http::Request&, net::http::Response& res) {
        reply(res, 200, std::string(browserPageExtrasScript()), "text/javascript; charset=utf-8");
    });
    server.get(R"(/blob-images/[0-9a-f]{32})", [this](const net::http::Request& req, net::http::Response& res) {
        blobImages.serve(req.path, res);
    });
    server.post("/lifecycle", [this](const net::http::Request& req, net::http::Response& res) { handleLifecycle(req, res); });
    server.post("/page-notification", [this](const net::http::Request& req, net::http::Response& res) {
        handlePageNotification(req, res);
    });
    server.post("/microphone", [this](const net::http::Request& req, net::http::Response& res) {
        handleMicrophoneChunk(req, res);
    });
    for (const ExtraPage& extra : options.extraPages) {
        auto handler = [&extra](const net::http::Request& req, net::http::Response& res) { serveExtraPage(extra, req, res); };
        std::string pattern;  // the path itself, every character standing for itself
        for (char c : extra.path) {
            if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) pattern += '\\';
            pattern += c;
        }
        if (extra.method == "POST")
            server.post(pattern, handler);
        else
            server.get(pattern, handler);
    }
    server.post("/microphone/end", [this](const net::http::Request& req, net::http::Response& res) {
        handleMicrophoneEnd(req, res);
    });
    pageServiceRoutes();
    mediaRoutes();
}

void BrowserHost::Impl::mediaRoutes() {
    server.get("/media.js", [](const net::http::Request&, net::http::Response& res) {
        reply(res, 200, std::string(browserMediaScript()), "text/javascript; charset=utf-8");
    });
    server.get("/media/players", [this](const net::http::Request&, net::http::Response& res) {
        reply(res, 200, options.media ? options.media->playersJson() : "[]", "application/json");
    });
    server.get(R"(/media/([0-9a-f]{32}))", [this](const net::http::Request& req, net::http::Response& res) {
        auto served = options.media ? options.media->find(req.matches[1].str()) : std::nullopt;
        if (!served) {
            replyError(res, 404, "nothing is served at this address (the player may have closed)");
            return;
        }
        serveMediaFile(req, res, served->file, served->contentType, served->downloadName);
    });
    server.post("/media/report", [this](const net::http::Request& req, net::http::Response& res) {
        if (req.header("X-Session-Token").empty()) {
            replyError(res, 403, "a media report must carry the session token in X-Session-Token");
            return;
        }
        if (!options.media) {
            replyError(res, 404, "this app plays nothing in the page");
            return;
        }
        auto [status, body] = options.media->report(req.body);
        reply(res, status, body, "application/json");
    });
}

void BrowserHost::Impl::pageServiceRoutes() {
    server.get("/services.js", [this](const net::http::Request&, net::http::Response& res) {
        std::string scripts;
        for (const auto& service : options.services) scripts += service.script + "\n";
        reply(res, 200, scripts, "text/javascript; charset=utf-8");
    });
    server.post(R"(/service/([a-z]+))", [this](const net::http::Request& req, net::http::Response& res) {
        if (req.header("X-Session-Token").empty()) {
            replyError(res, 403, "a page service's post must carry the session token in X-Session-Token");
            return;
        }
        const std::string name = req.matches[1].str();
        for (const auto& service : options.services) {
            if (service.name != name || !service.post) continue;
            if (req.body.size() > 64 * 1024) {
                replyError(res, 413, "a page service's post may hold at most 64 KB");
                return;
            }
            auto [status, body] = service.post(req.body);
            reply(res, status, body, "application/json");
            return;
        }
        replyError(res, 404, "no such page service");
    });
}

// The event that brings a page which has window `previous` up to the newest. Call with the
// mutex held.
std::string BrowserHost::Impl::windowEvent(std::uint64_t previous) {
    const std::uint64_t sent = shared->version;
    std::string body = "{\"version\":" + std::to_string(sent);
    // A page that has the window of before the last change gets the elements that changed; one
    // that has older, or none, the whole window; one that has this window, no window at all.
    if (previous < shared->htmlVersion) {
        if (shared->patchJson && previous >= shared->patchBase) {
            body += ",\"patch\":";
            body += *shared->patchJson;
        } else {
            if (!shared->htmlJson) {
                shared->htmlJson.emplace();
                json::appendQuoted(*shared->htmlJson, shared->drawing->html);
            }
            body += ",\"html\":";
            body += *shared->htmlJson;
        }
    }
    body += ",\"open\":[";
    bool first = true;
    for (const auto& [v, url] : shared->opened) {
        if (v <= previous) continue;
        if (!first) body += ',';
        json::appendQuoted(body, url);
        first = false;
    }
    body += "],\"requests\":";
    appendRequests(body, previous);
    body += ",\"microphone\":" + std::to_string(shared->microphone.shown());
    if (options.media) body += ",\"audio\":" + options.media->playersJson();
    body += '}';
    // JSON written by appendQuoted holds no raw line break, so it is one data line.
    return "id: " + std::to_string(sent) + "\nevent: window\ndata: " + body + "\n\n";
}

// One turn of a page's event stream: waits (without a timer while nothing happens, but for a
// comment now and then that finds closed pages) and sends the newest window, or says the app
// stopped. False ends the stream.
bool BrowserHost::Impl::streamEvents(EventStream& stream, net::http::DataSink& sink) {
    std::uint64_t& sent = stream.sent;
    static const auto stoppedEvent = std::make_shared<const std::string>("event: stopped\ndata: {}\n\n");
    static const auto stillHere = std::make_shared<const std::string>(": still here\n\n");
    std::shared_ptr<const std::string> event;
    {
        std::unique_lock lock(shared->mutex);
        stream.waiter.wake.wait_for(lock, std::chrono::seconds(15),
                                    [&] { return shared->stopping || shared->version != sent; });
        if (shared->stopping) {
            event = stoppedEvent;
        } else if (shared->version == sent) {
            event = stillHere;
        } else {
            const std::uint64_t previous = sent;
            sent = shared->version;
            if (shared->eventsVersion != sent) {
                shared->events.clear();
                shared->eventsVersion = sent;
            }
            auto& cached = shared->events[previous];
            if (!cached) cached = std::make_shared<const std::string>(windowEvent(previous));
            event = cached;
            // The acting page has its window: the others may take theirs once it has its answer too.
            shared->served(stream.waiter.page, true);
        }
    }
    // Written outside the lock: a slow page holds up nobody.
    const bool stopped = event == stoppedEvent;
    const bool written = sink.write(event->data(), event->size());
    if (stopped) {
        if (written) sink.done();
        streamEnded(stream);  // the page has been told: the stop may close the connection now
    }
    return written;
}

void BrowserHost::Impl::handleMicrophoneChunk(const net::http::Request& req, net::http::Response& res) {
    if (req.header("X-Session-Token").empty()) {
        replyError(res, 403, "microphone audio must carry the session token in X-Session-Token");
        return;
    }
    if (!shared->microphone.available) {  // fixed at start, read without the lock
        replyError(res, 404, "this app takes no microphone from the browser");
        return;
    }
    if (req.header("Content-Type") != "application/octet-stream") {
        replyError(res, 415, "microphone audio must be sent as application/octet-stream");
        return;
    }
    auto rate = headerNumber(req, "X-Sample-Rate", 8000, 192000);
    if (!rate) {
        replyError(res, 400, "X-Sample-Rate must be a whole number of hertz from 8000 to 192000");
        return;
    }
    auto channels = headerNumber(req, "X-Channels", 1, 2);
    if (!channels) {
        replyError(res, 400, "X-Channels must be 1 or 2");
        return;
    }
    auto stream = headerNumber(req, "X-Microphone-Stream", 1, std::numeric_limits<std::uint64_t>::max());
    const std::string page = req.header("X-Microphone-Page");
    if (!stream || !isHex(page, pageIdLength)) {
        replyError(res, 400, "microphone audio needs its stream number and page id");
        return;
    }
    if (req.body.size() > maxMicrophoneChunk) {
        replyError(res, 413, "a microphone chunk may hold at most " + std::to_string(maxMicrophoneChunk) + " bytes");
        return;
    }
    const std::size_t frameBytes = 2 * *channels;
    if (req.body.empty() || req.body.size() % frameBytes != 0) {
        replyError(res, 400, "a microphone chunk must hold whole frames of 16-bit samples");
        return;
    }

    std::lock_guard lock(shared->mutex);
    if (auto refusal = microphoneRefusal(*stream, page)) {
        replyError(res, 409, *refusal);
        return;
    }
    shared->microphone.hadAudio = true;
    // Posted under the lock, so chunks and the stream's end reach the loop in the order decided here.
    loop.post([weak = std::weak_ptr<Shared>(shared), pcm = req.body, rate = static_cast<double>(*rate),
               channels = static_cast<int>(*channels)] {
        auto s = weak.lock();
        if (!s || !s->host || !s->sink.onAudio) return;
        s->sink.onAudio(std::as_bytes(std::span(pcm.data(), pcm.size())), rate, channels);
    });
    reply(res, 200, "{\"ok\":true}", "application/json");
}

void BrowserHost::Impl::handleMicrophoneEnd(const net::http::Request& req, net::http::Response& res) {
    if (req.header("X-Session-Token").empty()) {
        replyError(res, 403, "the end of a microphone stream must carry the session token in X-Session-Token");
        return;
    }
    if (!shared->microphone.available) {
        replyError(res, 404, "this app takes no microphone from the browser");
        return;
    }
    json::Object body;
    try {
        body = json::parseObject(req.body);
    } catch (const json::ParseError& e) {
        replyError(res, 400, std::string("the end of a microphone stream is not a JSON object: ") + e.what());
        return;
    }
    const json::Value* stream = body.find("stream");
    const json::Value* page = body.find("page");
    if (!stream || !stream->isInteger() || stream->asInt() < 1 || !page || !page->isString() ||
        !isHex(page->asString(), pageIdLength)) {
        replyError(res, 400, "the end of a microphone stream needs its stream number and page id");
        return;
    }
    auto error = microphoneEndError(body.find("reason"));
    if (!error) {
        replyError(res, 400, "unknown reason for ending the microphone stream");
        return;
    }

    std::lock_guard lock(shared->mutex);
    const auto number = static_cast<std::uint64_t>(stream->asInt());
    const auto& m = shared->microphone;
    if (number < m.stream || (number == m.stream && m.finished)) {
        // Already over (the app moved on, or a reloaded page ended it): what the page asks is so.
        reply(res, 200, "{\"ok\":true}", "application/json");
        return;
    }
    if (auto refusal = microphoneRefusal(number, page->asString())) {
        replyError(res, 409, *refusal);
        return;
    }
    const bool closed = body.find("reason") && body.find("reason")->asString() == "closed";
    endMicrophoneStream(std::move(*error));
    // A page closed (or reloaded) while the app still wants the microphone: a fresh stream lets the
    // next page that opens take over.
    if (closed && shared->microphone.wanted) beginMicrophoneStream();
    reply(res, 200, "{\"ok\":true}", "application/json");
}

void BrowserHost::Impl::handleLifecycle(const net::http::Request& req, net::http::Response& res) {
    if (req.header("X-Session-Token").empty()) {
        replyError(res, 403, "a lifecycle report must carry the session token in X-Session-Token");
        return;
    }
    json::Object body;
    try {
        body = json::parseObject(req.body);
    } catch (const json::ParseError& e) {
        replyError(res, 400, std::string("the lifecycle report is not a JSON object: ") + e.what());
        return;
    }
    const json::Value* state = body.find("state");
    if (!state || !state->isString() ||
        (state->asString() != "active" && state->asString() != "inactive" && state->asString() != "background")) {
        replyError(res, 400, "the state must be active, inactive or background");
        return;
    }
    loop.post([weak = std::weak_ptr<Shared>(shared), this, s = state->asString()] {
        auto alive = weak.lock();
        if (!alive || !alive->host) return;
        lifecycle.report(s);
    });
    reply(res, 200, "{\"ok\":true}", "application/json");
}

// {"permission": "granted" | "denied" | "default"} or {"clicked": tag}.
void BrowserHost::Impl::handlePageNotification(const net::http::Request& req, net::http::Response& res) {
    if (req.header("X-Session-Token").empty()) {
        replyError(res, 403, "a notification report must carry the session token in X-Session-Token");
        return;
    }
    json::Object body;
    try {
        body = json::parseObject(req.body);
    } catch (const json::ParseError& e) {
        replyError(res, 400, std::string("the notification report is not a JSON object: ") + e.what());
        return;
    }
    const json::Value* permission = body.find("permission");
    const json::Value* clicked = body.find("clicked");
    if (permission && permission->isString() &&
        (permission->asString() == "granted" || permission->asString() == "denied" || permission->asString() == "default")) {
        loop.post([weak = std::weak_ptr<Shared>(shared), this, p = permission->asString()] {
            auto alive = weak.lock();
            if (!alive || !alive->host) return;
            application().setPageNotificationPermission(p);
        });
    } else if (clicked && clicked->isString() && plainNotificationTag(clicked->asString())) {
        loop.post([weak = std::weak_ptr<Shared>(shared), this, tag = clicked->asString()] {
            auto alive = weak.lock();
            if (!alive || !alive->host) return;
            application().notificationClicked(tag);
        });
    } else {
        replyError(res, 400, "the report must give a permission (granted, denied or default) or a clicked tag");
        return;
    }
    reply(res, 200, "{\"ok\":true}", "application/json");
}

void BrowserHost::Impl::handleAction(const net::http::Request& req, net::http::Response& res) {
    if (req.header("X-Session-Token").empty()) {
        replyError(res, 403, "an action must carry the session token in X-Session-Token");
        return;
    }
    auto decoded = decodePostedAction(req.body);
    if (auto* problem = std::get_if<std::string>(&decoded)) {
        replyError(res, 400, *problem);
        return;
    }
    PostedAction action = std::get<PostedAction>(std::move(decoded));
    ActionInput input = std::move(action.input);
    std::string page = req.header("X-Page");
    if (!isHex(page, pageIdLength)) page.clear();

    // The host lives on the loop: hand the action over and wait for its outcome, or for the app
    // to stop (the loop may never get to it then; the stop must not wait for this answer).
    struct Outcome {
        bool ready = false;
        bool abandoned = false;  // the request stopped waiting
        int status = 0;
        std::string message;
        // Called on the loop thread.
        void set(Shared& s, std::pair<int, std::string> result) {
            std::lock_guard lock(s.mutex);
            ready = true;
            std::tie(status, message) = std::move(result);
            s.changed.notify_all();
        }
    };
    auto outcome = std::make_shared<Outcome>();
    std::weak_ptr<Shared> weak = shared;
    // A measured size is a report of the page, true of its view whatever was drawn since.
    const bool report = std::holds_alternative<SizeInput>(input);
    loop.post([weak, outcome, actionId = std::move(action.id), input = std::move(input), report,
               drawn = action.window, page = std::move(page)] {
        auto s = weak.lock();
        if (!s) return;
        if (!s->host) {
            outcome->set(*s, {503, "the app is stopping"});
            return;
        }
        // The page drew version `drawn`; it is still the window shown while the html is the same
        // (a version may also change only the microphone or the addresses to open).
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(s->mutex);
            if (!report && (drawn < s->htmlVersion || drawn > s->version)) {
                outcome->ready = true;
                outcome->status = 409;
                outcome->message = "stale";
                s->changed.notify_all();
                return;
            }
            generation = s->generation;
            s->postponeOthers();
            s->actingPage = page;
            s->answerAwaited = !outcome->abandoned;
        }
        struct NoLongerActing {
            Shared& s;
            const Outcome& outcome;
            ~NoLongerActing() {
                std::lock_guard lock(s.mutex);
                // A request that stopped waiting has been answered already: hold nobody for it.
                if (outcome.abandoned) s.served(s.actingPage, false);
                s.actingPage.clear();
                s.answerAwaited = false;
            }
        } acting{*s, *outcome};
        try {
            ActionResult r = s->host->perform(actionId, input, generation);
            switch (r) {
                case ActionResult::done: outcome->set(*s, {200, ""}); break;
                case ActionResult::unknownAction: outcome->set(*s, {404, "no such action on this screen"}); break;
                case ActionResult::refused: outcome->set(*s, {409, "that control cannot be used now"}); break;
                case ActionResult::stale: outcome->set(*s, {409, "stale"}); break;
                case ActionResult::badInput: outcome->set(*s, {400, "that input does not fit the control"}); break;
            }
        } catch (const std::exception& e) {
            std::cerr << "ui: an action failed: " << e.what() << "\n";
            outcome->set(*s, {500, "the action failed"});
        }
    });
    std::unique_lock lock(shared->mutex);
    shared->changed.wait_for(lock, std::chrono::seconds(10), [&] { return outcome->ready || shared->stopping; });
    if (!outcome->ready) outcome->abandoned = true;
    if (!outcome->ready) {
        const bool stopping = shared->stopping;
        lock.unlock();
        replyError(res, 503, stopping ? "the app is stopping" : "the app did not answer in time");
        return;
    }
    const int status = outcome->status;
    const std::string message = outcome->message;
    const std::string version = std::to_string(shared->version);
    if (status == 200) {
        reply(res, 200, "{\"ok\":true,\"version\":" + version + "}", "application/json");
    } else if (message == "stale") {
        // Changed nothing; the page hears of the newer window on its event stream.
        reply(res, 409,
              "{\"error\":\"the window changed since the page drew it\",\"stale\":true,\"version\":" + version + "}",
              "application/json");
    } else {
        replyError(res, status, message);
    }
}

BrowserHost::BrowserHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<BrowserHost> BrowserHost::start(Host& host, BrowserHostOptions options) {
    auto impl = std::make_unique<Impl>(host, std::move(options));
    impl->assets = AssetCatalog::load(impl->options.resources);
    for (const auto& problem : impl->assets.problems()) std::cerr << "ui: assets: " << problem << "\n";
    impl->palette = impl->assets.paletteCss();
    impl->token = randomToken();
    impl->shared->host = &host;
    if (impl->options.microphone.onAudio) {
        impl->shared->microphone.available = true;
        impl->shared->sink = impl->options.microphone;
    }
    impl->routes();

    if (impl->options.port == 0) {
        int port = impl->server.bind("127.0.0.1", 0);
        if (port <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
        impl->port = static_cast<std::uint16_t>(port);
    } else {
        if (impl->server.bind("127.0.0.1", impl->options.port) < 0)
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(impl->options.port) +
                                     ": the port is in use (is Tovrenna already running?) or not allowed; "
                                     "choose another with --port");
        impl->port = impl->options.port;
    }

    Impl* raw = impl.get();
    host.setRenderObserver([raw](const std::shared_ptr<const RenderedTree>& tree) { raw->publish(*tree); });
    // Later windows come from the host's renders, which follow what the window read changing.
    raw->requestsWatch = raw->application().onRequest([raw](const PageRequest& r) { raw->request(r); });
    if (raw->options.media) {
        // A player that opens, moves or closes is news for the page even when the window is the same.
        raw->options.media->setChangeListener([raw] {
            std::lock_guard lock(raw->shared->mutex);
            ++raw->shared->version;
            raw->shared->changed.notify_all();
        });
    }
    raw->publish(*host.render());
    raw->othersThread = std::thread([shared = raw->shared] { shared->wakeOthersWhenDue(); });
    raw->thread = std::thread([raw] { raw->server.listenAfterBind(); });
    // A stop before the server thread is listening would find nothing to stop and leave it
    // waiting for a connection for ever: return once it listens.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !raw->server.isRunning() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return std::unique_ptr<BrowserHost>(new BrowserHost(std::move(impl)));
}

BrowserHost::~BrowserHost() { stop(); }

void BrowserHost::stop() {
    if (impl_->stopped) return;
    impl_->stopped = true;
    impl_->requestsWatch.cancel();
    impl_->host.setRenderObserver(nullptr);
    if (impl_->options.media) impl_->options.media->setChangeListener(nullptr);
    bool endStream = false;
    {
        std::lock_guard lock(impl_->shared->mutex);
        impl_->shared->stopping = true;
        impl_->shared->host = nullptr;
        auto& m = impl_->shared->microphone;
        endStream = !m.finished && m.hadAudio;
        m.finished = true;
        m.wanted = false;
        impl_->shared->wakeStreams();
        impl_->shared->changed.notify_all();
        impl_->shared->othersWake.notify_all();
    }
    if (impl_->othersThread.joinable()) impl_->othersThread.join();
    {
        // Each open page hears "stopped", and every request under way (an action waiting for the
        // loop is answered "stopping") gets its reply, before connections are closed (briefly: a
        // stuck page does not hold the stop).
        std::unique_lock lock(impl_->shared->mutex);
        impl_->shared->changed.wait_for(lock, std::chrono::milliseconds(250), [this] {
            return impl_->shared->openStreams == 0 && impl_->shared->inFlight == 0;
        });
    }
    // Also ends open pages' connections, idle between requests, which would otherwise hold the
    // server until their keep-alive time runs out; their event streams have been told the app stopped.
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    // The sink must not be left with a stream that never ends; called outside the lock.
    if (endStream && impl_->shared->sink.onEnd) impl_->shared->sink.onEnd(std::nullopt);
}

void BrowserHost::setMicrophoneWanted(bool wanted) {
    std::lock_guard lock(impl_->shared->mutex);
    auto& m = impl_->shared->microphone;
    if (!m.available || impl_->stopped || m.wanted == wanted) return;
    m.wanted = wanted;
    if (wanted) {
        // A page that never said its stream ended (it hung, or the app wanted the microphone again
        // before the page caught up) must not keep feeding the new one.
        if (!m.finished && m.hadAudio) impl_->endMicrophoneStream(std::nullopt);
        impl_->beginMicrophoneStream();
        return;
    }
    // The stream stays open for what the page still holds; the page ends it.
    ++impl_->shared->version;
    impl_->shared->wakeStreams();
}

bool BrowserHost::microphoneWanted() const {
    std::lock_guard lock(impl_->shared->mutex);
    return impl_->shared->microphone.wanted;
}

std::uint16_t BrowserHost::port() const { return impl_->port; }
const std::string& BrowserHost::token() const { return impl_->token; }
std::string BrowserHost::url() const {
    return origin() + "/?token=" + impl_->token;
}
std::string BrowserHost::origin() const {
    return "http://localhost:" + std::to_string(impl_->port);
}

}  // namespace platform::ui
