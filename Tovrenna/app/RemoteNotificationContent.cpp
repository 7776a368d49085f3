/*
 * Builds the shown notification from a received payload: title and sound are copied if they are
 * text, and the body comes from a template chosen by key and filled from the argument array.
 */
#include "Tovrenna/app/RemoteNotificationContent.h"

#include "Tovrenna/app/PushNotificationSender.h"
#include "platform/text/Unicode.h"

namespace tovrenna {

namespace json = platform::json;

namespace {

// {1} initials, {2} origin phrase ("from Berlin, Germany "), {3} the entry's date.
std::string_view reactionTemplate(std::string_view key) {
    if (key == reactionKeys::thankYou) return "{1} {2}thanks you for sharing your entry of {3}.";
    if (key == reactionKeys::iKnow) return "{1} {2}knows what you mean in your entry of {3}.";
    if (key == reactionKeys::sendingStrength) return "{1} {2}is sending you strength for your entry of {3}.";
    return {};
}

std::string argument(const json::Value* arguments, std::size_t index) {
    // An absent, non-array or too short argument list yields empty text, so a malformed message
    // still produces a body.
    if (!arguments || !arguments->isArray() || index >= arguments->asArray().size()) return {};
    const json::Value& value = arguments->asArray()[index];
    return value.isString() ? value.asString() : std::string();
}

}  // namespace

std::string reactionBody(std::string_view key, const json::Value* arguments) {
    std::string_view pattern = reactionTemplate(key);
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The length check keeps both look-aheads inside the pattern. For "{2}", '2' - '1' gives
        // index 1, the origin phrase, and the loop then resumes after the brace. Only the pattern
        // is scanned, never inserted text.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '3') {
            out += argument(arguments, static_cast<std::size_t>(pattern[i + 1] - '1'));
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    // Empty initials leave the template's first space at the front; trimming removes it, giving
    // "thanks you for…".
    return platform::text::trimmed(out);
}

platform::notify::NotificationContent remoteNotificationContent(const json::Object& message) {
    platform::notify::NotificationContent content;
    if (const json::Value* title = message.find("title"); title && title->isString()) content.title = title->asString();
    if (const json::Value* key = message.find("body_loc_key"); key && key->isString())
        content.body = reactionBody(key->asString(), message.find("body_loc_args"));
    if (const json::Value* sound = message.find("sound"); sound && sound->isString()) content.sound = sound->asString();
    return content;
}

}  // namespace tovrenna
