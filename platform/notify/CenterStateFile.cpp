/*
 * Converts the centre's state to and from a JSON document and keeps that document on disk.
 * Decoding is strict about each field and reports trouble by throwing Problem, whose effect
 * depends on where it is caught: inside one pending request it costs that request, elsewhere it
 * rejects the document with a NotifyError. readCenterState() turns such a rejection into an empty
 * state, while writeCenterState() passes its failures on to the caller. Writing builds the text
 * first, fills a temporary file, and touches the real one only in the final move.
 */
#include "platform/notify/CenterStateFile.h"

#include "platform/json/Parser.h"
#include "platform/json/Writer.h"
#include "platform/notify/NotifyError.h"
#include "platform/runtime/DurableFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::notify {

namespace {

// Written into each document and required to match exactly on reading, so raising it makes
// documents with the old number unreadable unless decoding is extended.
constexpr std::int64_t formatVersion = 1;

// Thrown and caught within this file only. It does not derive from std::exception, so a handler
// for that type would let it pass.
struct Problem {
    std::string message;
};

// The reference points into `object`, which has to outlive it.
const json::Value& member(const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (!value) throw Problem{"missing \"" + std::string(key) + "\""};
    return *value;
}

// No conversion takes place: a value held as another type is a Problem, with `expected` completing
// the message, as in "\"title\" is not text".
template <class T>
const T& typed(const json::Value& value, std::string_view key, std::string_view expected) {
    const T* held = value.getIf<T>();
    if (!held) throw Problem{"\"" + std::string(key) + "\" is not " + std::string(expected)};
    return *held;
}

const std::string& text(const json::Object& object, std::string_view key) {
    return typed<std::string>(member(object, key), key, "text");
}

int smallInteger(const json::Value& value, std::string_view key) {
    std::int64_t number = typed<std::int64_t>(value, key, "an integer");
    // Checked while still 64 bits wide, because the cast would otherwise turn an oversized number
    // into a different one without notice.
    if (number < INT32_MIN || number > INT32_MAX) throw Problem{"\"" + std::string(key) + "\" is out of range"};
    return static_cast<int>(number);
}

// Pairs a JSON key with a pointer to the member it fills, so one loop can handle all the optional
// components.
struct ComponentField {
    std::string_view key;
    std::optional<int> text::DateComponents::*field;
};
// Encoding and decoding both walk this table, so a component added here is saved and restored
// under the same key; one left out would be lost on saving.
constexpr ComponentField componentFields[] = {
    {"year", &text::DateComponents::year},       {"month", &text::DateComponents::month},
    {"day", &text::DateComponents::day},         {"hour", &text::DateComponents::hour},
    {"minute", &text::DateComponents::minute},   {"second", &text::DateComponents::second},
    {"weekday", &text::DateComponents::weekday}, {"nanosecond", &text::DateComponents::nanosecond},
};

json::Object encodeRequest(const PendingRequest& pending) {
    const NotificationRequest& r = pending.request;
    json::Object trigger;
    // Unset components are omitted, not written as null or 0, so that "any hour" stays distinct
    // from hour 0 after a round trip.
    for (const ComponentField& c : componentFields)
        if (const std::optional<int>& value = r.trigger.dateComponents.*c.field) trigger.set(std::string(c.key), *value);
    trigger.set("repeats", r.trigger.repeats);

    json::Object out{{"identifier", r.identifier}, {"title", r.content.title}, {"body", r.content.body}};
    if (r.content.sound) out.set("sound", *r.content.sound);
    out.set("userInfo", r.content.userInfo);
    out.set("trigger", std::move(trigger));
    // Stored as whole nanoseconds since the clock's epoch: 1.5 seconds after it becomes
    // 1500000000. decodeRequest() must use the same unit.
    out.set("waitingSince", static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                          pending.waitingSince.time_since_epoch())
                                                          .count()));
    return out;
}

PendingRequest decodeRequest(const json::Value& value) {
    const json::Object& object = typed<json::Object>(value, "pending request", "an object");
    PendingRequest pending;
    NotificationRequest& r = pending.request;
    r.identifier = text(object, "identifier");
    // The identifier is what tells requests apart when decodeCenterState() removes duplicates, so
    // an empty one is refused.
    if (r.identifier.empty()) throw Problem{"empty identifier"};
    r.content.title = text(object, "title");
    r.content.body = text(object, "body");
    // The sound is optional: a missing key and an explicit null both leave it unset, but a value
    // of another type is an error.
    if (const json::Value* sound = object.find("sound"); sound && !sound->isNull())
        r.content.sound = typed<std::string>(*sound, "sound", "text");
    r.content.userInfo = typed<json::Object>(member(object, "userInfo"), "userInfo", "an object");

    const json::Object& trigger = typed<json::Object>(member(object, "trigger"), "trigger", "an object");
    for (const ComponentField& c : componentFields)
        if (const json::Value* field = trigger.find(c.key)) r.trigger.dateComponents.*c.field = smallInteger(*field, c.key);
    r.trigger.repeats = typed<bool>(member(trigger, "repeats"), "repeats", "a bool");
    // Fields can each have the right type and still not form a usable trigger, so the trigger's
    // own check runs once they are all filled in.
    if (auto problem = r.trigger.problem()) throw Problem{*problem};

    pending.waitingSince = Date{std::chrono::duration_cast<Date::duration>(
        std::chrono::nanoseconds{typed<std::int64_t>(member(object, "waitingSince"), "waitingSince", "an integer")})};
    return pending;
}

NotificationSettings decodeSettings(const json::Object& object) {
    NotificationSettings settings;
    const std::string& name = text(object, "status");
    auto status = statusNamed(name);
    // Thrown outside the per-request handler, so an unknown status rejects the whole document
    // instead of falling back to a default answer.
    if (!status) throw Problem{"unknown authorisation status \"" + name + "\""};
    settings.authorizationStatus = *status;
    settings.options.alert = typed<bool>(member(object, "alert"), "alert", "a bool");
    settings.options.sound = typed<bool>(member(object, "sound"), "sound", "a bool");
    settings.options.badge = typed<bool>(member(object, "badge"), "badge", "a bool");
    return settings;
}

// Takes the error number as an argument because clean-up calls made before it can change errno.
// Being noreturn, it also ends the caller's path.
[[noreturn]] void failWrite(const std::filesystem::path& file, const char* step, int error) {
    throw NotifyError(NotifyError::Code::storageFailed, "could not save pending notifications to " + file.string() +
                                                            " (" + step + ": " + std::strerror(error) + ")");
}

}  // namespace

std::string encodeCenterState(const CenterState& state) {
    json::Array pending;
    pending.reserve(state.pending.size());
    for (const PendingRequest& p : state.pending) pending.emplace_back(encodeRequest(p));
    const AuthorizationOptions& o = state.settings.options;
    json::Object authorization{{"status", std::string(statusName(state.settings.authorizationStatus))},
                               {"alert", o.alert},
                               {"sound", o.sound},
                               {"badge", o.badge}};
    return json::writePretty(json::Object{
        {"format", formatVersion}, {"authorization", std::move(authorization)}, {"pending", std::move(pending)}});
}

CenterState decodeCenterState(std::string_view textIn, std::vector<std::string>& skipped) {
    json::Object root;
    try {
        root = json::parseObject(textIn);
    } catch (const std::exception& error) {
        // Parser errors are turned into NotifyError here, the one type readCenterState() catches
        // when it sets a damaged file aside.
        throw NotifyError(NotifyError::Code::invalidRequest, std::string("not a JSON object: ") + error.what());
    }
    CenterState state;
    try {
        const json::Value& format = member(root, "format");
        // The type is tested first, so asInt() is called on an integer only.
        if (!format.isInteger() || format.asInt() != formatVersion) throw Problem{"unknown format"};
        state.settings = decodeSettings(typed<json::Object>(member(root, "authorization"), "authorization", "an object"));
        const json::Array& pending = typed<json::Array>(member(root, "pending"), "pending", "an array");
        for (std::size_t i = 0; i < pending.size(); ++i) {
            // The inner handler limits the damage to one array element; the loop then goes on with
            // the next.
            try {
                PendingRequest request = decodeRequest(pending[i]);
                // For a repeated identifier the later entry wins and takes the later place: a, b,
                // a leaves b and the second a. Erasing follows a successful decode, so an
                // unreadable duplicate does not remove the good one.
                std::erase_if(state.pending, [&](const PendingRequest& p) {
                    return p.request.identifier == request.request.identifier;
                });
                state.pending.push_back(std::move(request));
            } catch (const Problem& problem) {
                // The number is the position in the file's array, counted from 0, not the position
                // among the requests kept.
                skipped.push_back("request " + std::to_string(i) + ": " + problem.message);
            }
        }
    } catch (const Problem& problem) {
        throw NotifyError(NotifyError::Code::invalidRequest, problem.message);
    }
    return state;
}

CenterState readCenterState(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // On a first start there is nothing to open, so this gives the default state without a
    // message.
    if (!in) return {};
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) {
        std::cerr << "Notification centre: could not read " << file.string() << "; starting with no pending requests\n";
        return {};
    }
    std::vector<std::string> skipped;
    try {
        CenterState state = decodeCenterState(contents.str(), skipped);
        for (const std::string& message : skipped)
            std::cerr << "Notification centre: skipped an unreadable pending request in " << file.string() << " ("
                      << message << ")\n";
        // Skipped requests are absent from this state, so writing it back later drops them from
        // the file.
        return state;
    } catch (const NotifyError& error) {
        // Keep the damaged file for inspection rather than overwriting it with the next save.
        std::filesystem::path aside = file;
        aside += ".unreadable";
        std::error_code ignored;
        // The error_code overload keeps a failed rename from throwing out of this handler; the
        // message mentions the kept file only if the rename worked. An earlier ".unreadable" file
        // is replaced.
        std::filesystem::rename(file, aside, ignored);
        std::cerr << "Notification centre: " << file.string() << " is unreadable (" << error.what()
                  << "); starting with no pending requests" << (ignored ? "" : ", the file is kept as " + aside.string())
                  << "\n";
        return {};
    }
}

void writeCenterState(const std::filesystem::path& file, const CenterState& state) {
    // Encoding comes before any file is opened, so an exception from it leaves nothing behind on
    // disk.
    const std::string contents = encodeCenterState(state);
    std::filesystem::path temporary = file;
    // The name is fixed, so two simultaneous writers would fill the same temporary file; this is
    // why callers must serialise. Being in the same folder lets the final move be a plain rename.
    temporary += ".tmp";

    // O_TRUNC discards what an interrupted save may have left, and mode 0600 gives a newly created
    // file to its owner alone.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) failWrite(file, "create", errno);
    std::size_t written = 0;
    while (written < contents.size()) {
        // write() may accept only part of the data: of 5000 bytes it might take 4096, and the next
        // pass offers the remaining 904.
        ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved at once, since close() and unlink() can overwrite errno.
            int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            failWrite(file, "write", error);
        }
        written += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only on closing, so the result is checked before the
    // old document is replaced. The descriptor is not closed a second time on failure.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        failWrite(file, "close", error);
    }
    // The only step that affects `file` itself; each failure before it leaves the old document in
    // place.
    if (std::error_code error = runtime::moveDurably(temporary, file)) {
        ::unlink(temporary.c_str());
        failWrite(file, "move into place", error.value());
    }
}

}  // namespace platform::notify
