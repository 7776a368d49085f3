/*
 * Maps the user record to and from its stored keys, advances the practice counters, and derives a
 * display name, name parts and an age. updateStreak lets applyStreakRule change the record in
 * place and, only when that reports a change, spawns a merge write holding its own copy. The copy
 * in the settings store leaves through toJSON and comes back through fromJSON, which turns text it
 * cannot accept into an empty result instead of an exception.
 */
#include "Tovrenna/model/User.h"

#include "Tovrenna/model/FirebaseObject.h"
#include "platform/json/Codec.h"
#include "platform/json/Parser.h"
#include "platform/runtime/Task.h"
#include "platform/text/Unicode.h"

#include <exception>

namespace tovrenna {

// UserID is the one required key, matching the one member here that is not an optional. The key
// texts are the stored format: a member can be renamed freely, but a changed key text leaves
// values stored under the old one unread.
void describe(platform::json::Keys<User>& k) {
    k.optional("BestStreak", &User::bestStreak);
    k.optional("Mood", &User::mood);
    k.optional("LastOpenTime", &User::lastOpenTime);
    k.required("UserID", &User::userID);
    k.optional("CreatedAt", &User::createdAt);
    k.optional("Referral", &User::referral);
    k.optional("Gender", &User::gender);
    k.optional("TotalDaysPracticed", &User::totalDaysPracticed);
    k.optional("ProfileImage", &User::profileImage);
    k.optional("BirthDate", &User::birthDate);
    k.optional("CurrentStreak", &User::currentStreak);
    k.optional("TellMeMore", &User::tellMeMore);
    k.optional("Relaxation", &User::relaxation);
    k.optional("Location", &User::location);
    k.optional("Email", &User::email);
    k.optional("UpdatedAt", &User::updatedAt);
    k.optional("FcmToken", &User::fcmToken);
    k.optional("Last_Login", &User::lastLogin);
    k.optional("InspirationTopic", &User::inspirationTopic);
    k.optional("FirstSavedNote", &User::firstSavedNote);
    k.optional("JobTitle", &User::jobTitle);
    k.optional("FirstName", &User::firstName);
    k.optional("LastName", &User::lastName);
    k.optional("DeviceToken", &User::deviceToken);
    k.optional("CoreValues", &User::coreValues);
    k.optional("Key", &User::key);
}

User User::make(std::string userID, platform::cloud::DocumentStore& documents) {
    User user;
    user.userID = std::move(userID);
    user.key = documents.newDocumentId();
    return user;
}

bool applyStreakRule(User& user, platform::Date now, const platform::text::Calendar& calendar) {
    // The first counted day starts both streaks at 1 and leaves totalDaysPracticed alone; if that
    // is still empty, the next counted day reads it as 1 and stores 2.
    if (!user.lastOpenTime) {
        user.lastOpenTime = now;
        user.currentStreak = 1;
        user.bestStreak = 1;
        user.updatedAt = now;
        return true;
    }
    const std::int64_t days = calendar.dayDifference(*user.lastOpenTime, now);
    if (days <= 0) return false;  // the same day, or a stored time in the future

    // An empty counter stands for the one day that was counted when it was first set.
    user.totalDaysPracticed = user.totalDaysPracticed.value_or(1) + 1;
    // Replaced only after the day difference was taken from the old value. A second call on the
    // same day then gets a difference of 0 and changes nothing.
    user.lastOpenTime = now;
    if (days == 1) {
        // With a current and best streak of 4, the next day gives 5 and 5. After a gap of three
        // days the current streak restarts at 1, the best stays 4, and the total still grows by
        // one.
        user.currentStreak = user.currentStreak.value_or(1) + 1;
        if (!user.bestStreak || *user.bestStreak < *user.currentStreak) user.bestStreak = user.currentStreak;
    } else {
        user.currentStreak = 1;
    }
    user.updatedAt = now;
    return true;
}

namespace {

// The streak write is best effort: a failure leaves the counters in memory and in "User", and the
// next counted day writes them again.
platform::runtime::Task<void> writeIgnoringFailure(std::shared_ptr<platform::cloud::DocumentStore> documents,
                                                   User user) {
    try {
        co_await update(*documents, std::move(user), platform::cloud::Write::merge);
    } catch (const platform::runtime::CancelledError&) {
        // Cancellation is passed on, so the task still ends as cancelled. This handler must stay
        // above the general one, which would otherwise take any cancellation derived from
        // std::exception.
        throw;
    } catch (const std::exception&) {
    }
}

// The first user-perceived character of `text`, or nothing.
std::string firstCharacter(std::string_view text) {
    // Splitting by grapheme keeps a letter and its combining accent together, where taking the
    // first byte could cut a character in half.
    auto characters = platform::text::graphemes(text);
    return characters.empty() ? std::string() : characters.front();
}

}  // namespace

bool User::updateStreak(platform::Date now, const platform::text::Calendar& calendar,
                        std::shared_ptr<platform::cloud::DocumentStore> documents, platform::runtime::MainLoop& loop) {
    if (!applyStreakRule(*this, now, calendar)) return false;
    // The task receives a copy of the record, so it neither depends on this object staying alive
    // nor sees later changes to it.
    platform::runtime::spawn(writeIgnoringFailure(std::move(documents), *this), loop);
    return true;
}

std::string User::communityDisplayName() const {
    if (firstName) {
        std::string initial = firstCharacter(platform::text::uppercased(*firstName));
        // An empty first name is treated like a missing one and falls through to the location
        // form, even when a last name is set. With all three fields, "mary", "smith" and "Oslo,
        // Norway" give "M S from Oslo, Norway".
        if (!initial.empty()) {
            std::string name = initial + " ";
            if (lastName) name += firstCharacter(platform::text::uppercased(*lastName));
            if (location) name += " from " + *location;
            return name;
        }
    }
    if (location) return "Someone from " + *location;
    return "";
}

void User::setName(std::string_view fullName) {
    std::vector<std::string_view> parts;
    while (true) {
        auto blank = fullName.find(' ');
        // The part is stored before the end test, so even empty text yields one part and front()
        // and back() are valid. The parts are views into the caller's text; remove_prefix moves
        // only the local view. "Mary Ann Smith" gives three parts, of which the middle one is
        // dropped.
        parts.push_back(fullName.substr(0, blank));
        if (blank == std::string_view::npos) break;
        fullName.remove_prefix(blank + 1);
    }
    firstName = std::string(parts.front());
    lastName = std::string(parts.back());
}

std::optional<int> User::age(platform::Date birthDate, platform::Date now, const platform::text::Calendar& calendar) {
    auto birth = calendar.components(birthDate);
    auto today = calendar.components(now);
    if (!birth.year || !today.year) return std::nullopt;
    int years = *today.year - *birth.year;
    // Without a month or day on either side, the plain difference of years is the best available
    // answer; a missing year gives none at all.
    if (!birth.month || !today.month || !birth.day || !today.day) return years;
    // Takes off the year whose birthday is still to come: born 15 June 1990, on 14 June 2024 the
    // difference of 34 becomes 33, and a day later it stays 34.
    if (*today.month < *birth.month || (*today.month == *birth.month && *today.day < *birth.day)) --years;
    return years;
}

std::string User::toJSON() const { return platform::json::encodeJSON(*this); }

std::optional<User> User::fromJSON(std::string_view text) {
    namespace json = platform::json;
    try {
        json::Value value = json::parse(text);
        // The JSON form writes whole seconds; a fraction means the text was not written by us.
        if (const json::Object* object = value.getIf<json::Object>()) {
            // Checked on the parsed tree because a decoded date no longer shows how its text was
            // written; "03:04:05.000" is refused too. A missing date, or one that is not text, is
            // left for the decoder to judge.
            for (std::string_view key : {"LastOpenTime", "CreatedAt", "BirthDate", "UpdatedAt", "Last_Login"}) {
                const json::Value* date = object->find(key);
                if (!date) continue;
                if (const std::string* dateText = date->getIf<std::string>();
                    dateText && dateText->find('.') != std::string::npos)
                    return std::nullopt;
            }
        }
        return json::decode<User>(value, json::Form::json);
    } catch (const json::ParseError&) {
    } catch (const json::DecodingError&) {
    }
    return std::nullopt;
}

std::optional<User> User::loadLastSignUpUser(const platform::settings::SettingsStore& settings) {
    auto text = settings.string(lastSignUpUserKey);
    if (!text) return std::nullopt;
    return fromJSON(*text);
}

void User::saveLastSignUpUser(platform::settings::SettingsStore& settings, const std::optional<User>& user) {
    if (!user) {
        settings.remove(lastSignUpUserKey);
        return;
    }
    std::string text;
    try {
        text = user->toJSON();
    } catch (const platform::json::EncodingError&) {
        // The older copy is dropped as well, so a later load finds nothing rather than a previous
        // user.
        settings.remove(lastSignUpUserKey);
        return;
    }
    settings.set(lastSignUpUserKey, std::move(text));
    settings.synchronize();
}

}  // namespace tovrenna
