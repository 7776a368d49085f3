#pragma once
// One analysis model's scores for one entry: a "PredictionScores" document whose id is `id`.
//
// Unlike the other records it is written as a plain map of exactly seven keys, with null for an
// empty field, and read leniently: a value of an unexpected type falls back to a default, so a
// stored document always reads. A whole number stored as a double (1.0) reads as that number;
// a list holding a real fraction reads as empty. Scores that were read are written back with
// saveChanged, never whole, so a fallback never replaces what is stored.
//
//     auto scores = PredictionScores::make(phqModelID, entry.journalEntryID, store->currentUser.value(),
//                                          *documents, clock.now());
//     scores.values = {1, 2, 0, 3, 1, 0, 2, 1, 0};
//     co_await scores.save(documents, notifications, clock.now());  // then "RefreshVoiceAnalysis"
//
// A plain value; `save` runs on the main loop.

#include "platform/cloud/DocumentStore.h"
#include "platform/json/Value.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Task.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::observe {
class NotificationCenter;
}

namespace tovrenna {

struct User;

struct PredictionScores {
    static constexpr std::string_view collection = "PredictionScores";
    // Posted after every save, whether the write succeeded or not, so screens reload the scores.
    static constexpr std::string_view refreshNotification = "RefreshVoiceAnalysis";

    platform::Date createdAt{};
    std::optional<std::string> journalEntryID;
    std::optional<std::string> modelID;
    std::optional<platform::Date> updatedAt;
    std::vector<std::int64_t> values;
    bool isManualOverride = false;
    std::optional<std::string> id;  // the document id; not a field of the document
    std::optional<std::string> userFK;

    // New scores for `journalEntryID` on `modelID`'s scale, owned by `owner` (nobody when absent),
    // under a freshly generated document id.
    static PredictionScores make(std::string modelID, std::string journalEntryID, const std::optional<User>& owner,
                                 platform::cloud::DocumentStore& documents, platform::Date now);

    // Reads a stored document field by field; a missing or mistyped value takes its default
    // (`now` for the creation time). Never fails.
    static PredictionScores fromDocument(std::string id, const platform::json::Object& data, platform::Date now);

    // The seven stored keys, with null for empty fields.
    platform::json::Object toDictionary() const;

    // Stamps `updatedAt`, merge-writes the document and then posts "RefreshVoiceAnalysis". A failed
    // write is not reported beyond the notification. Scores without an id throw
    // MissingDocumentIDError at once: nothing is written and nothing is posted.
    platform::runtime::Task<void> save(std::shared_ptr<platform::cloud::DocumentStore> documents,
                                       std::shared_ptr<platform::observe::NotificationCenter> notifications,
                                       platform::Date now);
    // As save, for scores read from their document: only "UpdatedAt" and the stored keys named in
    // `changed` are written, so a value the lenient read could not take (a list holding a
    // fraction, a creation time of another type) stays as it is stored.
    platform::runtime::Task<void> saveChanged(std::vector<std::string_view> changed,
                                              std::shared_ptr<platform::cloud::DocumentStore> documents,
                                              std::shared_ptr<platform::observe::NotificationCenter> notifications,
                                              platform::Date now);

    bool operator==(const PredictionScores&) const = default;
};

}  // namespace tovrenna
