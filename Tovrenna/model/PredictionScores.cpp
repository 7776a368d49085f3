/*
 * Turns scores into a flat key map and back, and writes that map by merge. Reading goes through
 * typed lookups that give nothing for a missing or mistyped key, so fromDocument fills in defaults
 * instead of failing. Both save methods check the id, stamp updatedAt and build their map during
 * the call, then hand over to writeThenNotify, which no longer touches the object.
 */
#include "Tovrenna/model/PredictionScores.h"

#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/User.h"
#include "platform/observe/NotificationCenter.h"

#include <cmath>
#include <exception>

namespace tovrenna {

namespace json = platform::json;

PredictionScores PredictionScores::make(std::string modelID, std::string journalEntryID,
                                        const std::optional<User>& owner, platform::cloud::DocumentStore& documents,
                                        platform::Date now) {
    PredictionScores scores;
    scores.createdAt = now;
    scores.journalEntryID = std::move(journalEntryID);
    scores.modelID = std::move(modelID);
    // No write is issued here: the id is fixed now, while values and updatedAt stay empty until
    // the caller fills in the scores and saves them.
    scores.id = documents.newDocumentId();
    if (owner) scores.userFK = owner->userID;
    return scores;
}

namespace {

// Null stands for both a missing key and a value of another type. The pointer refers into `data`,
// so use or copy it while that object lives.
template <class T>
const T* member(const json::Object& data, std::string_view key) {
    const json::Value* value = data.find(key);
    return value ? value->getIf<T>() : nullptr;
}

std::optional<std::string> optionalText(const json::Object& data, std::string_view key) {
    if (const std::string* text = member<std::string>(data, key)) return *text;
    return std::nullopt;
}

// A number with no fraction that a 64-bit integer holds: an integer, or a double such as 1.0
// (how a database that keeps one number type may hand back what was written as 1).
std::optional<std::int64_t> wholeNumber(const json::Value& value) {
    // Integers are tried first and taken as they are, so one above 2^53 never loses digits by
    // passing through a double.
    if (const std::int64_t* whole = value.getIf<std::int64_t>()) return *whole;
    const double* real = value.getIf<double>();
    // 2^63 itself is out of range; every double in [-2^63, 2^63) converts exactly.
    if (!real || !std::isfinite(*real) || std::trunc(*real) != *real || *real < -9223372036854775808.0 ||
        *real >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(*real);
}

// A list of whole numbers, or nothing when any element is something else (a fraction included).
std::vector<std::int64_t> wholeNumbers(const json::Object& data, std::string_view key) {
    const json::Array* array = member<json::Array>(data, key);
    if (!array) return {};
    std::vector<std::int64_t> numbers;
    numbers.reserve(array->size());
    for (const json::Value& element : *array) {
        std::optional<std::int64_t> number = wholeNumber(element);
        // One unfit element discards everything gathered so far: 1, 2.0, 3 reads as 1, 2, 3, but
        // 1, 2.5, 3 reads as empty. Skipping just the bad one would move later scores to the wrong
        // position.
        if (!number) return {};
        numbers.push_back(*number);
    }
    return numbers;
}

// An explicit null makes the merge write replace the stored value; a key left out would keep the
// old one.
json::Value orNull(const std::optional<std::string>& text) { return text ? json::Value(*text) : json::Value(); }

// Parameters are taken by value so the coroutine owns them across the wait; references could
// dangle once the calling save method has returned.
platform::runtime::Task<void> writeThenNotify(std::shared_ptr<platform::cloud::DocumentStore> documents,
                                              std::shared_ptr<platform::observe::NotificationCenter> notifications,
                                              std::string id, json::Object fields) {
    try {
        co_await documents->set(std::string(PredictionScores::collection), std::move(id), std::move(fields),
                                platform::cloud::Write::merge);
    } catch (const platform::runtime::CancelledError&) {
        // Cancellation passes on to the awaiting caller and skips the notification; only other
        // failures are absorbed.
        throw;
    } catch (const std::exception&) {
        // Screens reload whatever is stored, so the notification below is all they need.
    }
    // Posted after the awaited write has ended, so a screen reloading on it does not read ahead of
    // that write.
    notifications->post(std::string(PredictionScores::refreshNotification));
}

}  // namespace

PredictionScores PredictionScores::fromDocument(std::string id, const json::Object& data, platform::Date now) {
    PredictionScores scores;
    scores.id = std::move(id);
    const platform::Date* created = member<platform::Date>(data, "CreatedAt");
    // Without a readable date the result depends on the moment of reading, so two reads of one
    // document can compare unequal.
    scores.createdAt = created ? *created : now;
    scores.journalEntryID = optionalText(data, "JournalEntryID");
    scores.modelID = optionalText(data, "ModelID");
    if (const platform::Date* updated = member<platform::Date>(data, "UpdatedAt")) scores.updatedAt = *updated;
    scores.values = wholeNumbers(data, "Values");
    const bool* manual = member<bool>(data, "isManualOverride");
    scores.isManualOverride = manual && *manual;
    scores.userFK = optionalText(data, "User_FK");
    return scores;
}

json::Object PredictionScores::toDictionary() const {
    json::Object map;
    map.reserve(7);
    map.set("CreatedAt", json::Value(createdAt));
    map.set("JournalEntryID", orNull(journalEntryID));
    map.set("ModelID", orNull(modelID));
    map.set("UpdatedAt", updatedAt ? json::Value(*updatedAt) : json::Value());
    map.set("Values", json::encode(values));
    map.set("User_FK", orNull(userFK));
    map.set("isManualOverride", json::Value(isManualOverride));
    return map;
}

// Not a coroutine itself: a missing id throws at the call rather than at the await, and later
// changes to the object do not reach this write.
platform::runtime::Task<void> PredictionScores::save(std::shared_ptr<platform::cloud::DocumentStore> documents,
                                                     std::shared_ptr<platform::observe::NotificationCenter> notifications,
                                                     platform::Date now) {
    // Without an id there is no document to write; refusing here keeps a stray write from
    // landing under an empty or made-up name.
    if (!id || id->empty()) throw MissingDocumentIDError(collection);
    // Must come before toDictionary, which copies the stamp into the map. The object keeps the new
    // stamp even if the write fails.
    updatedAt = now;
    return writeThenNotify(std::move(documents), std::move(notifications), *id, toDictionary());
}

platform::runtime::Task<void> PredictionScores::saveChanged(std::vector<std::string_view> changed,
                                                            std::shared_ptr<platform::cloud::DocumentStore> documents,
                                                            std::shared_ptr<platform::observe::NotificationCenter> notifications,
                                                            platform::Date now) {
    if (!id || id->empty()) throw MissingDocumentIDError(collection);
    updatedAt = now;
    json::Object all = toDictionary();
    json::Object fields;
    fields.set("UpdatedAt", json::Value(now));
    // The views in `changed` are read only here, before the task is returned, and the fields own
    // their key strings. Names toDictionary does not produce are skipped. Passing just "Values"
    // writes "UpdatedAt" and "Values".
    for (std::string_view key : changed)
        if (json::Value* value = all.find(key); value && key != "UpdatedAt") fields.set(std::string(key), std::move(*value));
    return writeThenNotify(std::move(documents), std::move(notifications), *id, std::move(fields));
}

}  // namespace tovrenna
