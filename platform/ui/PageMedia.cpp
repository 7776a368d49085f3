/*
 * Gives each open player and each published file a random id, answers lookups by that id, and
 * streams the file's bytes over HTTP. State flows out when a channel's show changes a player and
 * the listener is told, after which playersJson can be read for the new picture. Reports flow back
 * in through report, which validates them on the calling thread and posts the matching player
 * callback to the main loop. The maps and the list of closed ids are shared between threads under
 * one mutex, which is released before any listener or player callback runs.
 */
#include "platform/ui/PageMedia.h"

#include "platform/json/Parser.h"
#include "platform/json/Writer.h"
#include "platform/runtime/SecureRandom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace platform::ui {

namespace {

// Sixteen random bytes become the 32 hex digits that isMediaId demands. Both callers ask for the
// id before they touch their maps, so the exception leaves no half-made entry behind.
std::string randomId() {
    auto id = runtime::secureRandomHex(16);
    if (!id) throw std::runtime_error("no secure random bytes for a media address");
    return *id;
}

// Upper-case hex is refused, so an id has exactly one accepted spelling.
bool isMediaId(std::string_view id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string contentTypeOf(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // Lowering the case lets "TAKE.WAV" match ".wav". The cast to unsigned char is needed because
    // tolower is undefined for negative char values.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".wav") return "audio/wav";
    if (ext == ".m4a") return "audio/mp4";
    return "application/octet-stream";
}

// Filters first and strips leading dots second, so dots brought together by removed slashes go
// too: "../../a b.wav" becomes "....ab.wav" and then "ab.wav". No quote, backslash or line break
// survives, which lets serveMediaFile put the name between quotes in a header without escaping.
std::string plainFileName(std::string_view name) {
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') out += c;
    while (!out.empty() && out.front() == '.') out.erase(out.begin());
    if (out.size() > 128) out.resize(128);
    return out.empty() ? "file" : out;
}

// Why the page cannot play, in the platform's words; the page's own text never reaches the app.
const char* pageErrorText(std::string_view reason) {
    if (reason == "blocked") return "the browser did not let the page play sound";
    if (reason == "unsupported") return "the browser cannot play this file";
    if (reason == "decode") return "the browser could not decode the file";
    if (reason == "network") return "the page could not load the file";
    // Null marks an unknown reason, and report relies on it to refuse the message.
    return nullptr;
}

void replyJson(net::http::Response& res, int status, const std::string& body) {
    res.status = status;
    res.setContent(body, "application/json");
}

// One byte range of a file of `size` bytes, from a Range header: none to send the whole file.
// `unsatisfiable` is set for a range that starts past the end.
struct ByteRange {
    std::uint64_t first = 0, last = 0;
};
// No result with `unsatisfiable` false means the header is ignored and the whole file goes out;
// with it true the caller answers 416. For a file of 500 bytes, "bytes=100-999" gives 100 to 499,
// "bytes=-200" gives 300 to 499, and "bytes=500-" is unsatisfiable.
std::optional<ByteRange> parseRange(std::string_view header, std::uint64_t size, bool& unsatisfiable) {
    unsatisfiable = false;
    constexpr std::string_view unit = "bytes=";
    if (!header.starts_with(unit)) return std::nullopt;
    header.remove_prefix(unit.size());
    if (header.find(',') != std::string_view::npos) return std::nullopt;
    const std::size_t dash = header.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view a = header.substr(0, dash), b = header.substr(dash + 1);
    auto number = [](std::string_view t) -> std::optional<std::uint64_t> {
        std::uint64_t v = 0;
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // The whole text must be digits: signs, spaces, trailing characters and values too large
        // for 64 bits all fail. So "bytes=1-2-3", split at its first dash, is refused because
        // "2-3" is not a number.
        if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
        return v;
    };
    if (a.empty()) {  // the last n bytes
        auto n = number(b);
        if (!n) return std::nullopt;
        // The empty file has to leave here, since size - 1 below would wrap round to a huge
        // offset.
        if (*n == 0 || size == 0) {
            unsatisfiable = true;
            return std::nullopt;
        }
        // Taking the smaller of n and size keeps the subtraction from wrapping: the last 900 bytes
        // of a 500-byte file are 0 to 499.
        return ByteRange{size - std::min(*n, size), size - 1};
    }
    auto first = number(a);
    if (!first) return std::nullopt;
    std::optional<std::uint64_t> last;
    if (!b.empty()) {
        last = number(b);
        // A backwards range is malformed, not unsatisfiable, and this is tested before the size:
        // "bytes=900-800" on 500 bytes sends the whole file.
        if (!last || *last < *first) return std::nullopt;
    }
    // This also catches an empty file, whatever the first byte, so size - 1 in the return is
    // reached only when size is at least 1.
    if (*first >= size) {
        unsatisfiable = true;
        return std::nullopt;
    }
    return ByteRange{*first, std::min(last.value_or(size - 1), size - 1)};
}

}  // namespace

// The handle that keeps a player open: destroying it closes the player. It holds PageMedia weakly,
// so a channel that outlives it turns into a no-op and does not prolong its life.
class PageMedia::Channel final : public audio::PlaybackChannel {
public:
    Channel(std::weak_ptr<PageMedia> media, std::string id) : media_(std::move(media)), id_(std::move(id)) {}
    ~Channel() override {
        if (auto m = media_.lock()) m->close(id_);
    }
    void show(const audio::PlaybackState& state) override {
        if (auto m = media_.lock()) m->show(id_, state);
    }

private:
    std::weak_ptr<PageMedia> media_;
    std::string id_;
};

// The constructor is private, so make_shared cannot reach it. Shared ownership is required because
// open and report both call weak_from_this.
std::shared_ptr<PageMedia> PageMedia::create(runtime::MainLoop& loop) {
    return std::shared_ptr<PageMedia>(new PageMedia(loop));
}

std::unique_ptr<audio::PlaybackChannel> PageMedia::open(const std::filesystem::path& file, double,
                                                        audio::PlaybackEvents events) {
    std::string id = randomId();
    {
        std::lock_guard lock(mutex_);
        players_.emplace(id, Player{file, {}, std::move(events)});
    }
    // Called after the lock is gone, since a listener that calls playersJson would otherwise lock
    // the same non-recursive mutex twice. show and close follow the same order.
    changed();
    return std::make_unique<Channel>(weak_from_this(), std::move(id));
}

void PageMedia::show(const std::string& id, const audio::PlaybackState& state) {
    {
        std::lock_guard lock(mutex_);
        auto it = players_.find(id);
        // An unchanged state stops here, so repeating it does not wake the listener.
        if (it == players_.end() || it->second.state == state) return;
        it->second.state = state;
    }
    changed();
}

void PageMedia::close(const std::string& id) {
    {
        std::lock_guard lock(mutex_);
        if (players_.erase(id) == 0) return;
        // Enough to cover the reports in flight from one page; an id is never reused.
        if (recentlyClosed_.size() == 16) recentlyClosed_.pop_front();
        recentlyClosed_.push_back(id);
    }
    changed();
}

void PageMedia::changed() {
    if (listener_) {
        // The copy keeps the running function alive even if the listener replaces or clears itself
        // through setChangeListener during the call.
        auto listener = listener_;
        listener();
    }
}

void PageMedia::setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

std::size_t PageMedia::playerCount() const {
    std::lock_guard lock(mutex_);
    return players_.size();
}

std::string PageMedia::publishFile(const std::filesystem::path& file, std::string_view name) {
    std::lock_guard lock(mutex_);
    // Paths are compared as written, so two spellings of one file get two addresses. For a path
    // already known, the name passed now is ignored and the first one stays. Lookup and insertion
    // share one lock, so two threads publishing the same path get the same id.
    if (auto it = fileAddresses_.find(file); it != fileAddresses_.end()) return "/media/" + it->second;
    std::string id = randomId();
    files_.emplace(id, Served{file, contentTypeOf(file), plainFileName(name)});
    fileAddresses_.emplace(file, id);
    return "/media/" + id;
}

std::optional<PageMedia::Served> PageMedia::find(std::string_view id) const {
    if (!isMediaId(id)) return std::nullopt;
    std::lock_guard lock(mutex_);
    // A player's file leaves the download name empty, so it is served without an attachment
    // header.
    if (auto it = players_.find(id); it != players_.end()) return Served{it->second.file, contentTypeOf(it->second.file), {}};
    if (auto it = files_.find(id); it != files_.end()) return it->second;
    return std::nullopt;
}

std::string PageMedia::playersJson() const {
    std::lock_guard lock(mutex_);
    std::string out = "[";
    for (const auto& [id, p] : players_) {
        if (out.size() > 1) out += ',';
        // The id goes in unescaped because it holds only hex digits.
        out += "{\"id\":\"" + id + "\",\"playing\":";
        out += p.state.playing ? "true" : "false";
        out += ",\"position\":";
        // JSON has no form for infinity or NaN, so such a position is written as 0.
        const double position = std::isfinite(p.state.position) ? p.state.position : 0;
        char number[32];
        // Writes the shortest text that reads back as the same double, with a point whatever the
        // locale. That takes at most 24 characters, so the buffer is large enough.
        auto [end, ec] = std::to_chars(number, number + sizeof number, position);
        out.append(number, ec == std::errc() ? end : number);
        out += ",\"seek\":" + std::to_string(p.state.seek) + "}";
    }
    return out + "]";
}

std::pair<int, std::string> PageMedia::report(std::string_view text) {
    json::Object body;
    try {
        body = json::parseObject(text);
    } catch (const json::ParseError&) {
        return {400, "{\"error\":\"a media report must be a JSON object\"}"};
    }
    const json::Value* id = body.find("id");
    const json::Value* seek = body.find("seek");
    // A negative move number is refused here because it is later cast to an unsigned type, where
    // -1 would become a huge value.
    if (!id || !id->isString() || !isMediaId(id->asString()) || !seek || !seek->isInteger() || seek->asInt() < 0)
        return {400, "{\"error\":\"a media report needs the player's id and the move it follows\"}"};
    const json::Value* position = body.find("position");
    const json::Value* ended = body.find("ended");
    const json::Value* error = body.find("error");
    enum class Kind { position, ended, error } kind;
    double seconds = 0;
    std::string errorText;
    // The first usable field decides and the others are ignored. An unusable one falls through to
    // the next: {"position":-1,"ended":true} counts as the end.
    if (position && position->isNumber() && std::isfinite(position->asDouble()) && position->asDouble() >= 0) {
        kind = Kind::position;
        seconds = position->asDouble();
    } else if (ended && ended->isBool() && ended->asBool()) {
        kind = Kind::ended;
    } else if (error && error->isString() && pageErrorText(error->asString())) {
        kind = Kind::error;
        errorText = pageErrorText(error->asString());
    } else {
        return {400, "{\"error\":\"a media report gives a position, the end or a known error\"}"};
    }
    {
        std::lock_guard lock(mutex_);
        if (players_.find(id->asString()) == players_.end()) {
            // The page reports about the players it has heard of; one that closed a moment ago is
            // no fault of the page's, and what it says changes nothing.
            if (std::ranges::find(recentlyClosed_, id->asString()) != recentlyClosed_.end())
                return {200, "{\"ok\":true,\"dropped\":\"the player has closed\"}"};
            return {404, "{\"error\":\"no such player\"}"};
        }
    }
    // Applied on the loop, where the player lives; a report about an earlier move, or for a player
    // closed meanwhile, changes nothing.
    loop_.post([weak = weak_from_this(), id = id->asString(), seek = static_cast<std::uint64_t>(seek->asInt()), kind,
                seconds, errorText] {
        // The task may run after PageMedia is gone, so it holds a weak pointer and its own copies
        // of the values. The 200 reply therefore means the report was queued, not that it was
        // applied.
        auto self = weak.lock();
        if (!self) return;
        audio::PlaybackEvents events;
        {
            std::lock_guard lock(self->mutex_);
            auto it = self->players_.find(id);
            // Looked up again because the player may have closed or moved since the check above.
            // If the player is at move 4 and the report follows move 3, it is dropped.
            if (it == self->players_.end() || it->second.state.seek != seek) return;
            // The callbacks are copied out and run unlocked, as they may call show or destroy the
            // channel, and both take this mutex.
            events = it->second.events;
        }
        switch (kind) {
            case Kind::position: if (events.position) events.position(seconds); break;
            case Kind::ended: if (events.ended) events.ended(); break;
            case Kind::error: if (events.failed) events.failed(errorText); break;
        }
    });
    return {200, "{\"ok\":true}"};
}

void serveMediaFile(const net::http::Request& req, net::http::Response& res, const std::filesystem::path& file,
                    const std::string& type, const std::string& downloadName) {
    // The server sends bodies as they are given: this reply answers the Range header itself.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The checks use the open descriptor, not the path, so type and size belong to the very file
    // that will be read even if the path is replaced meanwhile.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        replyJson(res, 404, "{\"error\":\"the file is not there\"}");
        return;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    res.setHeader("Accept-Ranges", "bytes");
    if (!downloadName.empty()) res.setHeader("Content-Disposition", "attachment; filename=\"" + downloadName + "\"");
    bool unsatisfiable = false;
    std::optional<ByteRange> range;
    if (req.hasHeader("Range")) range = parseRange(req.header("Range"), size, unsatisfiable);
    if (unsatisfiable) {
        ::close(fd);
        res.setHeader("Content-Range", "bytes */" + std::to_string(size));
        replyJson(res, 416, "{\"error\":\"the range starts past the end of the file\"}");
        return;
    }
    // Only a request without a usable range gets here with an empty file, since parseRange never
    // returns a range for size 0.
    if (size == 0) {
        ::close(fd);
        res.status = 200;
        res.setContent("", type);
        return;
    }
    const std::uint64_t first = range ? range->first : 0;
    // Both ends are inclusive, hence the 1: bytes 100 to 199 are 100 bytes.
    const std::uint64_t length = range ? range->last - range->first + 1 : size;
    res.status = range ? 206 : 200;
    if (range)
        res.setHeader("Content-Range", "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) +
                                            "/" + std::to_string(size));
    // From here the descriptor belongs to the two callbacks. The shared pointer frees only the
    // integer, so the file is closed by the second callback, while the early returns above close
    // it themselves.
    auto shared = std::make_shared<int>(fd);
    res.setContentProvider(
        static_cast<std::size_t>(length), type,
        [shared, first](std::size_t offset, std::size_t wanted, net::http::DataSink& sink) {
            char buffer[64 * 1024];
            const std::size_t n = std::min(wanted, sizeof buffer);
            // The offset counts from the start of the reply, so the range's first byte is added:
            // for "bytes=100-199", offset 0 reads at file position 100. pread leaves no file
            // position to keep in step between calls.
            const ssize_t got = ::pread(*shared, buffer, n, static_cast<off_t>(first + offset));
            if (got <= 0) return false;  // the file shrank: the connection ends short
            return sink.write(buffer, static_cast<std::size_t>(got));
        },
        [shared](bool) { ::close(*shared); });
}

}  // namespace platform::ui
