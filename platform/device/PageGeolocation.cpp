/*
 * Links callers that want positions with the browser page that can supply them. watchPosition
 * records a watch and asks the page to start it; the page's posts arrive in handlePagePost, which
 * checks them and queues a job on the loop, where pagePermission, pagePosition or pageError acts
 * on it. The id made in watchPosition travels to the page and back and ties each post to its
 * watch. watches_ and send_ have no lock, so only loop-thread code may touch them.
 */
#include "platform/device/PageGeolocation.h"

#include "platform/json/Parser.h"
#include "platform/json/Value.h"
#include "platform/json/Writer.h"

#include <cmath>

namespace platform::device {

namespace {

// A page's post is a position or a short error text.
constexpr std::size_t largestPost = 16 * 1024;
constexpr std::size_t longestMessage = 500;

// Quoting goes through the JSON writer so that the reason cannot break the reply: refuse(400, "no
// op") gives {"error":"no op"}.
std::pair<int, std::string> refuse(int status, std::string_view why) {
    std::string body = "{\"error\":";
    json::appendQuoted(body, why);
    body += "}";
    return {status, body};
}

// A missing member, one of another type and a number that is not finite all give none, so the
// caller needs a single test.
std::optional<double> number(const json::Object& body, std::string_view name) {
    const json::Value* v = body.find(name);
    if (!v || !v->isNumber()) return std::nullopt;
    const double d = v->asDouble();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace

std::string GeolocationError::description() const {
    // Also the answer for a code outside the enum, which no case below would match.
    const char* kind = "position unavailable";
    switch (code) {
        case Code::unsupported: kind = "geolocation unsupported"; break;
        case Code::permissionDenied: kind = "permission denied"; break;
        case Code::positionUnavailable: kind = "position unavailable"; break;
        case Code::timeout: kind = "timed out"; break;
    }
    if (message.empty()) return kind;
    return message + " (" + kind + ")";
}

// The object must be owned by a shared_ptr, because watches and queued jobs reach it through
// weak_from_this.
std::shared_ptr<PageGeolocation> PageGeolocation::create(runtime::MainLoop& loop) {
    return std::shared_ptr<PageGeolocation>(new PageGeolocation(loop));
}

void PageGeolocation::setPageSender(std::function<void(std::string message)> send) { send_ = std::move(send); }

void PageGeolocation::send(std::string_view op, const std::string& id) {
    // Without a sender the request is dropped, not queued. The watch stays in watches_, and
    // pagePermission asks for it again at the page's next report.
    if (!send_) return;
    json::Object message{{"op", std::string(op)}, {"id", id}};
    send_(json::write(json::Value(std::move(message))));
}

observe::Cancellable PageGeolocation::watchPosition(std::function<void(Coordinate)> onPosition,
                                                    std::function<void(const GeolocationError&)> onError) {
    // Ids run "w1", "w2" and so on and are not reused, so a late post for an ended watch cannot
    // reach a newer one.
    const std::string id = "w" + std::to_string(nextWatch_++);
    watches_[id] = Watch{std::move(onPosition), std::move(onError)};
    send("watch", id);
    // Holds the object weakly, so a Cancellable may outlive it. When an error has already ended
    // the watch, erase finds nothing and no second "clear" is sent.
    return observe::Cancellable([weak = weak_from_this(), id] {
        auto self = weak.lock();
        if (!self || !self->watches_.erase(id)) return;
        self->send("clear", id);
    });
}

// May run off the loop thread, so it reads only the post and leaves all state to the queued jobs.
// A 200 therefore means the post was well formed, not that its watch still exists.
std::pair<int, std::string> PageGeolocation::handlePagePost(std::string_view text) {
    if (text.size() > largestPost) return refuse(413, "too large");
    json::Object body;
    try {
        body = json::parseObject(text);
    } catch (const std::exception&) {
        return refuse(400, "not a JSON object");
    }
    const json::Value* op = body.find("op");
    if (!op || !op->isString()) return refuse(400, "no op");
    std::weak_ptr<PageGeolocation> weak = weak_from_this();

    // Handled before the id is looked for, because a permission report belongs to no single watch.
    if (op->asString() == "permission") {
        const json::Value* state = body.find("state");
        if (!state || !state->isString()) return refuse(400, "no state");
        GeolocationPermission permission;
        if (state->asString() == "granted") {
            permission = GeolocationPermission::granted;
        } else if (state->asString() == "denied") {
            permission = GeolocationPermission::denied;
        } else if (state->asString() == "prompt") {
            permission = GeolocationPermission::prompt;
        } else {
            return refuse(400, "unknown state");
        }
        loop_.post([weak, permission] {
            if (auto self = weak.lock()) self->pagePermission(permission);
        });
        return {200, "{\"ok\":true}"};
    }

    const json::Value* id = body.find("id");
    if (!id || !id->isString()) return refuse(400, "no id");
    if (op->asString() == "position") {
        auto latitude = number(body, "latitude");
        auto longitude = number(body, "longitude");
        // The limits themselves are allowed: latitude 90 passes, 90.5 is refused.
        if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180)
            return refuse(400, "not a position");
        loop_.post([weak, id = id->asString(), where = Coordinate{*latitude, *longitude}] {
            if (auto self = weak.lock()) self->pagePosition(id, where);
        });
        return {200, "{\"ok\":true}"};
    }
    if (op->asString() == "error") {
        const json::Value* code = body.find("code");
        // The range must be checked before the cast below; 0 to 3 are exactly the values of the
        // enum.
        if (!code || !code->isInteger() || code->asInt() < 0 || code->asInt() > 3) return refuse(400, "unknown code");
        GeolocationError error{static_cast<GeolocationError::Code>(code->asInt()), {}};
        // The message is optional: if missing or not text it stays empty, and a long one is cut to
        // 500 bytes.
        if (const json::Value* message = body.find("message"); message && message->isString())
            error.message = message->asString().substr(0, longestMessage);
        loop_.post([weak, id = id->asString(), error = std::move(error)] {
            if (auto self = weak.lock()) self->pageError(id, error);
        });
        return {200, "{\"ok\":true}"};
    }
    return refuse(400, "unknown op");
}

void PageGeolocation::pagePermission(GeolocationPermission state) {
    permission.set(state);
    // A page that has just loaded (it reports at once) takes up the watches still running; a
    // page that runs them already ignores the repeat.
    std::vector<std::string> ids;
    // The ids are copied first because send runs outside code, which might add or remove a watch
    // and upset a loop over the map itself.
    for (const auto& [id, watch] : watches_) ids.push_back(id);
    for (const auto& id : ids) send("watch", id);
}

void PageGeolocation::pagePosition(const std::string& id, Coordinate where) {
    auto it = watches_.find(id);
    if (it == watches_.end()) return;  // cleared meanwhile, or never ours
    // A position can only come once the person has agreed, so it counts as a grant even if no
    // report said so. The test avoids setting the same value at every position.
    if (permission.value() != GeolocationPermission::granted) permission.set(GeolocationPermission::granted);
    // Called through a copy, since the callback may cancel its own watch and so destroy the stored
    // function while it is running.
    auto onPosition = it->second.onPosition;
    if (onPosition) onPosition(where);
}

void PageGeolocation::pageError(const std::string& id, GeolocationError error) {
    auto it = watches_.find(id);
    if (it == watches_.end()) return;
    // Taken out before the entry is erased, and called last. By then the watch is gone and the
    // permission is up to date, so the callback may start a new watch, and a repeated error for
    // this id finds nothing.
    auto onError = std::move(it->second.onError);
    watches_.erase(it);
    send("clear", id);
    if (error.code == GeolocationError::Code::permissionDenied && permission.value() != GeolocationPermission::denied)
        permission.set(GeolocationPermission::denied);
    if (onError) onError(error);
}

}  // namespace platform::device
