#pragma once
// Serves the host's window to a browser on 127.0.0.1: the page, its script and styles, the
// palette and the image assets. Every action in the page is posted back and performed on the
// main loop with the version of the window the page drew (a post on a window that has changed
// since gets 409 and changes nothing); each page keeps one event stream open (server-sent
// events) on which every new version of the window arrives, and "stopped" when the app stops.
// A page that has the window before gets only the elements that changed (see diffWindows); a
// page names itself (?page= on its stream, X-Page on its posts, 32 hex digits) so that the
// window its own action brought reaches it before the other open pages.
//
//   auto browser = ui::BrowserHost::start(host, {.port = flagPort});
//   std::cout << "Open " << browser->url() << "\n";   // http://localhost:PORT/?token=...
//   loop.run();
//
// Safety: binds to loopback only; every request needs the random session token printed at start
// (the first page load trades it for a same-site, http-only cookie; posts must also carry it in
// the X-Session-Token header); requests with a foreign Host or Origin are refused; pages carry a
// restrictive Content-Security-Policy (no inline script or style, no outside origins). Malformed
// or forged posts get an error reply and change nothing.
//
// Microphone: with a sink in the options, the page captures its microphone while the app wants it
// (setMicrophoneWanted) and posts 16-bit PCM in chunks of about 100 ms; each chunk reaches the
// sink on the loop, byte for byte and in order. Every time the app starts wanting the microphone
// a new stream begins; the first page to post claims it, and chunks from another page or for a
// stream that is over are refused. When the app lets go, the page stops its tracks, sends what it
// still holds and says so; the sink's end callback follows. A page refused the microphone, or one
// closed mid-stream, ends the stream with an error instead.
//
// Beside the window: the page reports its visibility and focus (POST /lifecycle), measured sizes
// (readSize) come back as actions, requests of ui::Application go out with the next window, and
// blob images are served at opaque addresses (404 for any other).
//
// Sound: with a PageMedia in the options, each open audio player's file is served at its opaque
// address (byte ranges, HEAD) and the page plays it in an <audio> of its own, as the player says;
// the page's reports go to the players (PageMedia.h). Files published for download are served the
// same way.
//
// Extra pages: the app registers pages of its own beside the window (ExtraPage: the outbox, the
// pages of mail links, a sign-in's callback). Those marked open are served without the session
// token, because they are reached from a mail or from an identity provider; each guards itself
// (by the link's code or the sign-in's state). Their POSTs must come from this host's origin
// unless marked crossSite.
//
// Thread rule: start, stop and destroy on the main loop thread. The server runs on its own
// threads and touches the host only through posts to the loop, so the loop must be running
// (loop.run()) for pages and actions to be answered.

#include "platform/runtime/MainLoop.h"
#include "platform/ui/Host.h"

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform::cloud {
class LocalBlobStorage;
}
namespace platform::observe {
class NotificationCenter;
}

namespace platform::ui {

class Application;
class PageMedia;

// The errors a page's microphone stream ends with when the page could not have a microphone at
// all: the browser (or its user) refused it, or there is none.
inline constexpr const char* microphoneDeniedError = "the microphone was not allowed in the browser";
inline constexpr const char* microphoneUnavailableError = "the browser found no microphone it could use";

// Where the page's microphone goes. Both callbacks run on the loop thread.
struct MicrophoneSink {
    // Interleaved 16-bit little-endian samples, always whole frames, in the order captured.
    std::function<void(std::span<const std::byte> pcm, double sampleRate, int channels)> onAudio = {};
    // The stream ended: cleanly (nullopt) or with what went wrong in the page.
    std::function<void(const std::optional<std::string>& error)> onEnd = {};
};

// What an extra page is asked: its query and form fields (the first value of each name).
struct ExtraPageRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> fields;
};

struct ExtraPageReply {
    int status = 200;
    std::string html;  // a whole document; the page escapes what it shows
};

struct ExtraPage {
    std::string method;  // "GET" or "POST"
    std::string path;    // matched exactly
    bool open = false;       // served without the session token
    bool crossSite = false;  // a POST that another site's page may send
    // Runs on one of the server's threads.
    std::function<ExtraPageReply(const ExtraPageRequest&)> handle;
};

// A service the page runs beside the window (such as the device-owner check). Its script is
// served in /services.js, which the page loads after its own; the app reaches it with
// Application::sendToService(name, message), which arrives with the next window as a request of
// kind "service"; the script answers with POST /service/NAME (JSON, the session token in the
// X-Session-Token header, at most 64 KB).
struct PageService {
    std::string name;  // lower-case letters
    std::string script;
    // Runs on one of the server's threads with the posted body; returns the HTTP status and a
    // JSON reply.
    std::function<std::pair<int, std::string>(const std::string& body)> post;
};

struct BrowserHostOptions {
    std::uint16_t port = 0;  // 0: any free port
    std::filesystem::path resources = defaultResourcesDir();
    // Without onAudio the page never asks for the microphone and microphone posts are refused.
    MicrophoneSink microphone = {};
    // The page's visibility and focus become the app's lifecycle notifications here (none: not posted).
    std::shared_ptr<observe::NotificationCenter> notifications = {};
    // Images of this storage shown in the window (ui::BlobImage) are served to the page.
    std::shared_ptr<cloud::LocalBlobStorage> blobs = {};
    // Requests the app makes of the page (clipboard, end editing, scroll); none: the shared one.
    Application* application = nullptr;
    std::vector<ExtraPage> extraPages = {};
    // Where the address "message://" (the mail app) leads; none: it is not opened.
    std::optional<std::string> mailPagePath = {};
    std::vector<PageService> services = {};
    // The players and downloads the page plays and offers; none: /media addresses are 404.
    std::shared_ptr<PageMedia> media = {};

    // TOVRENNA_RESOURCES when set, else the source tree's resources folder.
    static std::filesystem::path defaultResourcesDir();
    // A port flag's value ("8080"): none unless it is a whole number from 1 to 65535.
    static std::optional<std::uint16_t> parsePort(std::string_view text);
};

// An action the page posted: {"window":N,"id":"<16 hex digits>","kind":"tap"|"long"|"text"|
// "toggle"|"focus"|"date"|"size"|"drag", "value":..., "phase":...}, chosen in window N.
struct PostedAction {
    std::string id;
    std::uint64_t window = 0;
    ActionInput input;
};
// The action in a posted body, or what is wrong with it (the page is answered 400). Pure.
std::variant<PostedAction, std::string> decodePostedAction(std::string_view body);

class BrowserHost {
public:
    // Binds and starts serving. Throws std::runtime_error when the port cannot be bound.
    static std::unique_ptr<BrowserHost> start(Host& host, BrowserHostOptions options = {});
    ~BrowserHost();
    BrowserHost(const BrowserHost&) = delete;
    BrowserHost& operator=(const BrowserHost&) = delete;

    std::uint16_t port() const;
    const std::string& token() const;
    // The address to open: http://localhost:PORT/?token=TOKEN (a name, not an IP address:
    // WebAuthn in the page refuses IP addresses).
    std::string url() const;
    // http://localhost:PORT, the start of the extra pages' addresses.
    std::string origin() const;
    // Stops serving; a microphone stream that delivered audio and has not ended ends now.
    void stop();

    // Asks the page to capture its microphone (true) or to let it go (false). Changes nothing
    // without a microphone sink. Loop thread.
    void setMicrophoneWanted(bool wanted);
    bool microphoneWanted() const;

private:
    struct Impl;
    explicit BrowserHost(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui
