#pragma once
// PageGeolocation: the device's location as the browser page's Geolocation API gives it, and
// the person's answer to the page's "may this site know your location?".
//
//     auto geolocation = PageGeolocation::create(loop);
//     geolocation->setPageSender([](std::string m) { ui::Application::shared().sendToService("geolocation", m); });
//     // the browser host serves pageScript() and hands POST /service/geolocation to handlePagePost()
//     auto watch = geolocation->watchPosition([](Coordinate c) { ... }, [](const GeolocationError& e) { ... });
//
// The page reports its permission state ("granted", "denied" or "prompt") when it loads and
// whenever it changes. A watch asks the page to run watchPosition, which makes the browser ask
// while the person has not decided; every position comes back to onPosition. Any error (refused,
// no position, timed out) ends the watch: onError runs once and the page clears it. Cancelling
// the returned Cancellable clears it too. A page opened later starts the watches still running.
//
// Positions from the page are checked (finite, latitude within ±90, longitude within ±180);
// anything else is refused with 400 and changes nothing.
//
// Threads: handlePagePost runs on any thread (a server thread in the app) and hands what the page
// said to the loop; everything else, and every callback, runs on the loop thread.

#include "platform/observe/Cancellable.h"
#include "platform/observe/Published.h"
#include "platform/runtime/MainLoop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::device {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

enum class GeolocationPermission { prompt, granted, denied };

struct GeolocationError {
    // The page's error codes; `unsupported` when the browser has no geolocation at all.
    enum class Code { unsupported = 0, permissionDenied = 1, positionUnavailable = 2, timeout = 3 };
    Code code = Code::positionUnavailable;
    std::string message;  // the browser's own words, possibly empty

    // "User denied Geolocation (permission denied)" and the like.
    std::string description() const;
};

class PageGeolocation : public std::enable_shared_from_this<PageGeolocation> {
public:
    static constexpr std::string_view serviceName = "geolocation";

    static std::shared_ptr<PageGeolocation> create(runtime::MainLoop& loop);

    // Where requests to the page go, as JSON text. Without a sender a watch waits.
    void setPageSender(std::function<void(std::string message)> send);
    // A post of the page's script (JSON). Returns the HTTP status and a JSON reply; a malformed
    // post gets 400 and changes nothing.
    std::pair<int, std::string> handlePagePost(std::string_view body);
    // The page's side, loaded after the page's own script.
    static std::string_view pageScript();

    // What the page last said; none before a page said anything.
    observe::Published<std::optional<GeolocationPermission>> permission;

    [[nodiscard]] observe::Cancellable watchPosition(std::function<void(Coordinate)> onPosition,
                                                     std::function<void(const GeolocationError&)> onError);
    std::size_t activeWatches() const { return watches_.size(); }

private:
    struct Watch {
        std::function<void(Coordinate)> onPosition;
        std::function<void(const GeolocationError&)> onError;
    };
    explicit PageGeolocation(runtime::MainLoop& loop) : loop_(loop) {}
    void send(std::string_view op, const std::string& id);
    void pagePermission(GeolocationPermission state);
    void pagePosition(const std::string& id, Coordinate where);
    void pageError(const std::string& id, GeolocationError error);

    runtime::MainLoop& loop_;
    std::function<void(std::string)> send_;
    std::map<std::string, Watch> watches_;  // by id
    std::uint64_t nextWatch_ = 1;
};

}  // namespace platform::device
