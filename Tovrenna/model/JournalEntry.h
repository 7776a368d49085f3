#pragma once
// One journal entry: a spoken recording with its transcript, or a typed note, with what analysis
// attaches to it and the flags that drive publishing, upload and soft deletion.
//
// Stored as a "JournalEntries" document whose id is `journalEntryID`. Only five keys are
// required; every other field is optional and an empty one stays out of the document, so a merge
// write never clears a stored field.
//
//     JournalEntry entry = JournalEntry::newEntry(false, store->currentUser.value(), clock, version);
//     entry.transcription = "Morning walk";
//     co_await update(documents, entry, cloud::Write::merge);
//
// A plain value; safe to copy between threads.

#include "platform/json/Keys.h"
#include "platform/runtime/Clock.h"
#include "platform/text/OptionalText.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

struct User;

struct JournalEntry {
    static constexpr std::string_view collection = "JournalEntries";
    // The id of an entry still being recorded; also the name of its audio file.
    static constexpr std::string_view placeholderID = "RecodedAudioForNewEntry";

    platform::text::OptionalText tag;
    platform::text::OptionalText lastName;
    platform::text::OptionalText inspirationLocation;
    std::optional<std::vector<std::string>> topics;
    std::string transcription;
    std::string userFK;
    std::string journalEntryID;
    std::optional<platform::Date> inspirationDate;
    std::optional<bool> isAudioUpload;
    std::optional<bool> inspirationPublicFlag;
    platform::text::OptionalText duration;  // "mm:ss", kept as text
    std::optional<platform::Date> updatedAt;
    platform::text::OptionalText emojis;
    platform::text::OptionalText questionPrompt;
    std::optional<bool> transcriptionUpdatedFlag;
    std::optional<bool> isAlertShown;
    bool isNotes = false;
    platform::Date createdAt{};
    platform::text::OptionalText appVersion;
    platform::text::OptionalText places;  // topic labels joined by ", "
    platform::text::OptionalText named;
    std::optional<bool> isDeleted;
    platform::text::OptionalText email;
    platform::text::OptionalText firstName;
    platform::text::OptionalText emotions;        // emotion labels joined by ", "
    platform::text::OptionalText magnitudeScore;  // decimal text, not a number
    platform::text::OptionalText sentimentScore;  // decimal text, not a number

    // A new entry, not yet saved: the placeholder id, `isDeleted` true so no live list shows it,
    // and the author fields copied from `author` (empty texts when nobody is signed in).
    static JournalEntry newEntry(bool isNotes, const std::optional<User>& author, const platform::runtime::Clock& clock,
                                 std::optional<std::string> appVersion);

    const std::string& id() const { return journalEntryID; }
    std::string documentID() const { return journalEntryID; }

    // The entry's audio file in `documentsFolder`, whether or not it exists. Nothing for a note,
    // and nothing when the id is not a plain document id, so no id can name a file elsewhere.
    std::optional<std::filesystem::path> localAudioURL(const std::filesystem::path& documentsFolder) const;

    // The stored duration, else the length of the local audio file as "h:mm:ss". Nothing for a
    // note, or when there is no readable audio file.
    std::optional<std::string> durationText(const std::filesystem::path& documentsFolder) const;

    // `places` split at commas, trimmed, empty parts dropped.
    std::vector<std::string> placesList() const;

    // Two entries are the same entry when their ids match, whatever else they hold: lists find
    // and replace entries by it.
    bool operator==(const JournalEntry& other) const { return journalEntryID == other.journalEntryID; }
};

void describe(platform::json::Keys<JournalEntry>& k);

// Whether `id` may name a local file: the placeholder, or 1 to 128 of [A-Za-z0-9_-].
bool isPlainDocumentID(std::string_view id);

// Whole seconds of a WAV file's audio, or nothing when the file is missing or not WAV audio.
std::optional<long long> wavDurationSeconds(const std::filesystem::path& file);

}  // namespace tovrenna
