#pragma once
// Parts of the browser host beside the window itself (BrowserHost.cpp serves the window):
// the app's lifecycle as the page reports it, and the images of the blob storage that the
// window shows. Internal to platform/ui.

#include "platform/cloud/LocalBlobStorage.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/RenderedTree.h"

#include "platform/net/HttpServer.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::ui {

// The opaque address of a blob image: "/blob-images/" and 32 hex digits that say nothing of the
// object's path (a keyed hash with a key drawn at process start).
std::string blobImageAddress(std::string_view path);

// Serves the images of the blob storage that a published window shows, each at its opaque
// address; any other address is 404. Publish on the loop thread; serve on server threads.
class BlobImageServer {
public:
    explicit BlobImageServer(std::shared_ptr<cloud::LocalBlobStorage> blobs) : blobs_(std::move(blobs)) {}
    // Makes the blob images of `tree` reachable (they stay so while the process runs).
    void publish(const RenderedTree& tree);
    void serve(const std::string& address, net::http::Response& res);

private:
    std::shared_ptr<cloud::LocalBlobStorage> blobs_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::string> paths_;  // address -> blob path
};

// The app's state as the page reports it ("active", "inactive" while the page is shown without
// focus, "background" while hidden), turned into the platform's lifecycle notifications on the
// loop: leaving active posts will-resign-active, becoming hidden did-enter-background, coming
// back will-enter-foreground and, once active again, did-become-active. Repeats change nothing.
class LifecycleReporter {
public:
    explicit LifecycleReporter(std::shared_ptr<observe::NotificationCenter> center) : center_(std::move(center)) {}
    // Loop thread. False when the state is not one of the three.
    bool report(std::string_view state);

private:
    enum class State { active, inactive, background };
    std::shared_ptr<observe::NotificationCenter> center_;
    State state_ = State::active;  // a page that just opened the app is in front
};

}  // namespace platform::ui
