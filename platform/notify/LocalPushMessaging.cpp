/*
 * Restores the two push tokens from a JSON file or makes new ones, and passes a message to the
 * handler only when it carries this installation's registration token. open accepts a stored
 * identity only if both tokens pass their checks; otherwise it draws random bytes, writes them to
 * a temporary file and leaves the move into place to a background task. Both routes build the
 * object through inMemory.
 */
#include "platform/notify/LocalPushMessaging.h"

#include "platform/json/Parser.h"
#include "platform/json/Writer.h"
#include "platform/notify/NotifyError.h"
#include "platform/runtime/DurableFiles.h"
#include "platform/runtime/SecureRandom.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace platform::notify {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    // There is no fallback to a weaker source: without secure bytes no identity is made and open
    // fails.
    if (!runtime::fillSecureRandom(bytes))
        throw NotifyError(NotifyError::Code::storageFailed, "no secure random source for the push identity");
    return bytes;
}

// Two lowercase digits for each byte, high half first: 0xAF becomes "af", and 32 bytes give 64
// characters.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

// Reverses hex and accepts only what it writes: empty text, an odd length or uppercase digits give
// nullopt. "9f" becomes 9 * 16 + 15 = 159.
std::optional<std::vector<std::uint8_t>> unhex(std::string_view text) {
    if (text.empty() || text.size() % 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// Accepts 1 to 256 characters, which covers the 64 hex digits that open generates.
bool plainToken(std::string_view token) {
    if (token.empty() || token.size() > 256) return false;
    for (char c : token)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != ':') return false;
    return true;
}

// Writes `text` beside `file`; the caller moves it into place. Throws when it cannot be written.
fs::path writeTemporary(const fs::path& file, const std::string& text) {
    fs::path temporary = file;
    // Appending to the full path keeps the temporary file in the same folder, so the later move
    // stays within one directory.
    temporary += ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw NotifyError(NotifyError::Code::storageFailed, "cannot write the push identity: " + std::string(std::strerror(errno)));
    // A write of fewer bytes than asked counts as failure, so a truncated identity is never moved
    // into place.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close comes first in the condition so that the descriptor is released even when the write
    // failed; its own error counts as a failed write too.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        throw NotifyError(NotifyError::Code::storageFailed, "cannot write the push identity");
    }
    return temporary;
}

}  // namespace

std::shared_ptr<LocalPushMessaging> LocalPushMessaging::open(const fs::path& file) {
    std::error_code error;
    if (fs::exists(file, error)) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Malformed JSON, a missing field and a token that fails its check all end the same way:
        // control falls through to making a new identity.
        try {
            json::Object object = json::parseObject(text.str());
            const json::Value* device = object.find("deviceToken");
            const json::Value* registration = object.find("registrationToken");
            if (device && device->isString() && registration && registration->isString()) {
                auto bytes = unhex(device->asString());
                if (bytes && plainToken(registration->asString()))
                    return inMemory(std::move(*bytes), registration->asString());
            }
        } catch (const std::exception&) {
        }
        std::fprintf(stderr, "the push identity file %s is unreadable; making a new identity\n", file.c_str());
    }
    auto device = randomBytes(32);
    std::string registration = hex(randomBytes(32));
    json::Object object;
    object.set("deviceToken", hex(device));
    object.set("registrationToken", registration);
    // Written before the object exists and on the calling thread, so a folder that cannot be
    // written to makes open throw.
    const fs::path temporary = writeTemporary(file, json::write(json::Value(std::move(object))));
    auto messaging = inMemory(std::move(device), std::move(registration));
    // Moving it into place waits on the disk twice, which the first start need not wait for: the
    // identity is in use already and the file only has to be there by the next start.
    messaging->saving_ = std::async(std::launch::async, [temporary, file] {
        const std::error_code error = runtime::moveDurably(temporary, file);
        if (!error) return;
        ::unlink(temporary.c_str());
        std::fprintf(stderr, "cannot save the push identity in %s: %s\n", file.c_str(), error.message().c_str());
    });
    return messaging;
}

std::shared_ptr<LocalPushMessaging> LocalPushMessaging::inMemory(std::vector<std::uint8_t> deviceToken,
                                                                 std::string registrationToken) {
    return std::shared_ptr<LocalPushMessaging>(new LocalPushMessaging(std::move(deviceToken), std::move(registrationToken)));
}

bool LocalPushMessaging::deliverIfOwn(const std::string& token, const json::Object& message) {
    // The empty check comes first so that an object built with an empty registration token does
    // not match a message without one.
    if (token.empty() || token != registrationToken_) return false;
    // Counts accepted messages even while no handler is set; the result is true in that case as
    // well.
    ++delivered_;
    if (handler_) handler_(message);
    return true;
}

}  // namespace platform::notify
