/*
 * Serves stored images to the page under opaque addresses, and turns the state the page reports
 * into lifecycle notifications. publish() walks a rendered window and records an address for each
 * blob image with a valid path; serve() looks an address up and sends the file if its bytes look
 * like a known image type. Both use the address map from different threads, so they take the mutex
 * around it. The lifecycle part has no lock and relies on staying on the loop thread.
 */
#include "platform/ui/BrowserExtras.h"

#include "platform/cloud/BlobStorage.h"
#include "platform/ui/AppLifecycle.h"
#include "platform/ui/HtmlRenderer.h"

#include <fstream>
#include <iterator>

namespace platform::ui {

namespace {

// A profile photo is well under this; anything larger is not an image we show.
constexpr std::uintmax_t maxBlobImageBytes = 16 * 1024 * 1024;

// The image type from the first bytes; stored content types are not trusted (profile photos
// carry none).
const char* sniffImage(std::string_view b) {
    if (b.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
    if (b.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
    if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "image/gif";
    // RIFF is a container that other formats use too, so bytes 8 to 11 must also say WEBP.
    if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
    return nullptr;
}

template <class Fn>
void eachBlobImage(const Element& e, Fn& fn) {
    if (e.kind == NodeKind::image && e.node) {
        if (auto* blob = std::get_if<BlobImage>(&e.node->get<props::Image>().source)) fn(blob->path);
    }
    for (const auto& c : e.children) eachBlobImage(c, fn);
    for (const auto& d : e.decorations) eachBlobImage(d, fn);
    for (const auto& m : e.menu) eachBlobImage(m, fn);
}

}  // namespace

void BlobImageServer::publish(const RenderedTree& tree) {
    if (!blobs_) return;
    // Paths are gathered before the lock is taken, so walking a large tree does not hold up the
    // server threads.
    std::vector<std::string> found;
    auto collect = [&found](const std::string& path) {
        if (cloud::isValidBlobPath(path)) found.push_back(path);
    };
    for (const auto& layer : tree.layers) eachBlobImage(layer.content, collect);
    if (found.empty()) return;
    std::lock_guard lock(mutex_);
    // std::move is only a cast here, so the address is still computed from the intact path. An
    // address already in the map keeps its entry.
    for (auto& path : found) paths_.try_emplace(blobImageAddress(path), std::move(path));
}

void BlobImageServer::serve(const std::string& address, net::http::Response& res) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        auto it = paths_.find(address);
        if (it != paths_.end()) path = it->second;
    }
    auto notFound = [&res] {
        res.status = 404;
        res.setContent("{\"error\":\"no such image\"}", "application/json");
    };
    if (path.empty() || !blobs_) return notFound();
    // The path was checked when it was published; the file is read whole and only if small.
    const auto file = blobs_->objectFile(path);
    // With an error code, a file that has gone missing becomes a 404 instead of an exception.
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec || size > maxBlobImageBytes) return notFound();
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* type = in.bad() ? nullptr : sniffImage(bytes);
    if (!type) return notFound();
    res.status = 200;
    res.setHeader("Cache-Control", "private, no-cache");
    res.setHeader("X-Content-Type-Options", "nosniff");
    res.setContent(std::move(bytes), type);
}

bool LifecycleReporter::report(std::string_view state) {
    State next;
    if (state == "active")
        next = State::active;
    else if (state == "inactive")
        next = State::inactive;
    else if (state == "background")
        next = State::background;
    else
        return false;
    if (next == state_) return true;
    const State was = state_;
    // Updated before anything is posted, so a report made by an observer is compared with the new
    // state.
    state_ = next;
    if (!center_) return true;
    // Active to background posts will-resign-active, then did-enter-background. Background to
    // active posts will-enter-foreground, then did-become-active; background to inactive posts
    // only the former.
    if (was == State::active) center_->post(willResignActiveNotification);
    if (next == State::background) center_->post(didEnterBackgroundNotification);
    if (was == State::background) center_->post(willEnterForegroundNotification);
    if (next == State::active) center_->post(didBecomeActiveNotification);
    return true;
}

}  // namespace platform::ui
