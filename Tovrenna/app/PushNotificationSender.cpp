/*
 * Turns a reaction into a message for the entry's author and carries it through a chain of
 * coroutines: preference check, lookup of the author's user document, then delivery by token. The
 * payload is built synchronously, before the first task starts, so it describes the reacting user
 * as of the call. Each stage awaits the next and ends the chain early when its own condition
 * fails. Failed reads and transfers become console lines, while cancellation is rethrown through
 * every stage.
 */
#include "Tovrenna/app/PushNotificationSender.h"

#include "Tovrenna/app/PushNotificationEndPoints.h"
#include "Tovrenna/model/AppDateFormat.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/NotificationPreference.h"
#include "platform/cloud/CloudError.h"
#include "platform/json/Parser.h"
#include "platform/net/HttpClient.h"
#include "platform/text/Unicode.h"

namespace tovrenna {

namespace json = platform::json;
namespace runtime = platform::runtime;

namespace {

// Works on graphemes rather than bytes, so an accented letter stays whole: "élodie" gives "É".
// Upper-casing comes before the split, so the result is one grapheme even if the upper-case form
// is longer.
std::string firstCharacter(const std::string& text) {
    auto characters = platform::text::graphemes(platform::text::uppercased(text));
    return characters.empty() ? std::string() : characters.front();
}

}  // namespace

PushNotificationSender::PushNotificationSender(AppServices services, std::shared_ptr<platform::notify::PushMessaging> push,
                                               std::function<std::optional<User>()> reactingUser)
    : services_(std::move(services)), push_(std::move(push)), reactingUser_(std::move(reactingUser)) {}

void PushNotificationSender::print(std::string line) const {
    if (services_.console) services_.console->print(std::move(line));
}

json::Object PushNotificationSender::reactionPayload(const std::optional<User>& user, const JournalEntry& entry,
                                                     std::string localisationKey) const {
    std::string initials;
    // Both names must be present and non-empty: "Ada" and "Lovelace" give "AL", but "Ada" alone
    // gives no initials rather than a single letter.
    if (user && user->firstName && user->lastName && !user->firstName->empty() && !user->lastName->empty())
        initials = firstCharacter(*user->firstName) + firstCharacter(*user->lastName);
    std::string origin;
    // The trailing space belongs to the phrase, because the receiving template puts the next word
    // directly after it. Without a location the phrase is empty and leaves no double space.
    if (user && user->location) origin = "from " + *user->location + " ";
    // Stays a default value when the entry has no date, so the argument list still has three
    // places.
    json::Value date;
    if (entry.inspirationDate) {
        // One calendar supplies both the time zone and the formatting. The date travels as
        // finished text in the sender's locale and zone; the receiver does not format it again.
        auto calendar = services_.calendar();
        AppDateFormatType style{AppDateFormat::inspirationDateFormat, services_.locale(), calendar.timeZone(), calendar};
        date = json::Value(style.format(*entry.inspirationDate));
    }
    json::Object payload;
    payload.set("body_loc_key", std::move(localisationKey));
    // The order is a contract with reactionBody(), which reads these by position as {1}, {2} and
    // {3}.
    payload.set("body_loc_args", json::Array{json::Value(initials), json::Value(origin), std::move(date)});
    payload.set("title", std::string(pushNotificationTitle));
    payload.set("sound", "default");
    return payload;
}

void PushNotificationSender::sendReactionNotification(const JournalEntry& entry, std::string localisationKey) {
    // An unset reactingUser_ counts as no user: the message still goes out, with empty initials
    // and origin.
    json::Object payload = reactionPayload(reactingUser_ ? reactingUser_() : std::nullopt, entry, std::move(localisationKey));
    runtime::spawn(send(entry, std::move(payload)), *services_.loop);
}

// The entry and payload are taken by value because the coroutine outlives the caller's references.
// It also uses this object's members after suspending, so the sender must outlive the task.
runtime::Task<void> PushNotificationSender::send(JournalEntry entry, json::Object payload) {
    if (entry.userFK.empty()) co_return;  // nobody to tell
    bool allowed = true;
    try {
        auto read = fetch<NotificationPreference>(*services_.documents, entry.userFK);
        NotificationPreference preference = co_await read;
        allowed = preference.communityEncouragement;
    } catch (const runtime::CancelledError&) {
        // Caught ahead of the general handler so that a cancelled task ends as cancelled instead
        // of being printed as a failed read.
        throw;
    } catch (const platform::cloud::CloudError& e) {
        // notFound falls through with `allowed` still true, so an author who has no preference
        // document gets the message.
        if (e.code != platform::cloud::CloudError::Code::notFound) {
            // A switch we cannot read may be off: better no message than an unwanted one.
            print(std::string("PushNotificationSender Error: ") + e.what());
            co_return;
        }
    } catch (const std::exception& e) {
        print(std::string("PushNotificationSender Error: ") + e.what());
        co_return;
    }
    if (!allowed) {
        print("Community notification is disabled by user");
        co_return;
    }
    auto sending = sendToUser(entry.userFK, std::move(payload));
    co_await sending;
}

runtime::Task<void> PushNotificationSender::sendToUser(std::string userID, json::Object payload) {
    std::vector<User> users;
    try {
        // Named first: GCC 12 mishandles a lambda temporary inside a co_await expression.
        auto read = fetchAll<User>(*services_.documents, [userID](platform::cloud::Query query) {
            return std::move(query).whereEqual("UserID", userID);
        });
        users = co_await read;
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        print(std::string("Error in Sending Push Notification ") + e.what());
        co_return;
    }
    // The user is found by the "UserID" field, so several documents could match; the first one is
    // used.
    if (users.empty()) co_return;
    // A missing token becomes an empty one, so sendToToken() reports both in the same way.
    auto sending = sendToToken(users.front().fcmToken.value_or(""), std::move(payload));
    co_await sending;
}

runtime::Task<void> PushNotificationSender::sendToToken(std::string token, json::Object payload) {
    if (token.empty()) {
        print("Push notification not sent: the receiver has no push token");
        co_return;
    }
    json::Object body;
    // Copied, not moved: deliverIfOwn() below still needs the payload.
    body.set("notification", payload);
    body.set("to", token);
    // Checked before the request is built, so delivery to this installation works without any push
    // settings.
    if (push_ && push_->deliverIfOwn(token, payload)) co_return;
    auto request = PushNotificationEndPoints{{std::move(body)}}.urlRequest();
    if (!request) {
        print("Push notification not sent: pushEndpointURL and pushServerKey are not both configured");
        co_return;
    }
    platform::net::Response response;
    try {
        auto transfer = platform::net::HttpClient::shared().fetch(std::move(*request));
        response = co_await transfer;
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception&) {
        // The exception's own text is left out, since it could carry the address, which must not
        // be printed.
        print("Error in Sending Push Notification: the push service could not be reached");
        co_return;
    }
    if (response.status < 200 || response.status > 299) {
        print("Error in Sending Push Notification: the push service answered " + std::to_string(response.status));
        co_return;
    }
    json::Object reply;
    try {
        reply = json::parseObject(response.body);
    } catch (const std::exception&) {
        print("Error in Sending Push Notification: the reply is not JSON");
        co_return;
    }
    // A JSON reply without both integer counts prints nothing.
    if (auto counts = PushNotificationResponse::fromDict(reply)) print("Push notification " + counts->description());
}

}  // namespace tovrenna
