#pragma once
// Keeps the entry audio on this device in step with the user's entries: downloads the recording
// of every uploaded entry that has no local file yet (the entry id + ".wav" in the documents
// folder) and deletes recordings that serve none of the user's entries any more, together with
// the leftover "...merge.m4a" files of continued recordings (copies: a merge either put their
// audio in the entry's file or kept both of its inputs).
//
//     auto cache = EntryAudioCache::create(loop, documents, blobs, documentsFolder, console);
//     runtime::spawn(cache->syncEntryAudioCache(user.userID), loop);   // after the profile is read
//
// The user's audio is never lost to the prune, nor another account's on the same device. It
// deletes only what it knows belongs to the signed-in user's entries and serves nothing: the
// audio of a deleted entry, and of an entry whose audio is in storage and which does not play it
// here (a note). Everything else stays: other accounts' recordings, recordings not uploaded yet,
// the new-entry recording, continuation segments, files it cannot place, hidden files and files
// of other kinds. When the entry list cannot be read, nothing is deleted.
//
// The entry list is one query of the user's entries that reads five fields of each
// ("JournalEntryID", "User_FK", "IsDeleted", "IsNotes", "IsAudioUpload"), never whole documents.
//
// Downloads run in batches of 5 at a time, one batch after the other. Each download is written
// to a hidden temporary file beside its place and moved there only when it is complete (an HTTP
// download also needs a success status and a body); a file that appeared meanwhile is kept. An
// entry id becomes a file name only when it is a plain document id.
//
// Thread rule: start and await on the main loop; the entry read, working out the plan and file work
// run on the loop's background threads.
// Two runs may overlap: each download lands whole or not at all, and no run deletes what another
// keeps. Console lines: "Failed to fetch entries " + the error.

#include "platform/cloud/BlobStorage.h"
#include "platform/cloud/Console.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/cloud/Query.h"
#include "platform/net/HttpClient.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrenna {

// The user's entries whose audio is in cloud storage: not deleted, not notes, upload finished.
platform::cloud::Query entryAudioQuery(const std::string& userID);

// What one run does with `userID`'s entries (the fields named above).
struct EntryAudioPlan {
    // The entries entryAudioQuery selects, in the answer's order: their audio belongs here.
    std::vector<std::string> downloads;
    // The document ids and entry ids whose audio may go: deleted entries, and entries whose
    // audio is in storage but not played here. Never one of `downloads`.
    std::set<std::string> removable;
};
EntryAudioPlan entryAudioPlan(const platform::cloud::QuerySnapshot& entries, const std::string& userID);

// A download that did not produce a file: bad id, failed status, empty body.
struct EntryAudioDownloadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The end of one entry's download: the local recording, or why there is none.
struct EntryAudioDownload {
    std::optional<std::filesystem::path> file;
    std::optional<std::string> error;
    bool operator==(const EntryAudioDownload&) const = default;
};

class EntryAudioCache : public std::enable_shared_from_this<EntryAudioCache> {
public:
    static constexpr std::size_t batchSize = 5;

    // `http` defaults to the process's client.
    static std::shared_ptr<EntryAudioCache> create(platform::runtime::MainLoop& loop,
                                                   std::shared_ptr<platform::cloud::DocumentStore> documents,
                                                   std::shared_ptr<platform::cloud::BlobStorage> blobs,
                                                   std::filesystem::path documentsFolder,
                                                   std::shared_ptr<platform::cloud::Console> console,
                                                   std::shared_ptr<platform::net::HttpClient> http = nullptr);
    EntryAudioCache(const EntryAudioCache&) = delete;
    EntryAudioCache& operator=(const EntryAudioCache&) = delete;

    // Never throws (but ends early when cancelled).
    platform::runtime::Task<void> syncEntryAudioCache(std::string userID);

    // The entry's local recording, downloaded when missing. Throws EntryAudioDownloadError for an
    // id that is not a plain document id, CloudError from the storage, net::NetworkError or
    // EntryAudioDownloadError from the download.
    platform::runtime::Task<std::filesystem::path> downloadEntryAudio(std::string entryID);
    platform::runtime::Task<EntryAudioDownload> downloadEntryAudioResult(std::string entryID);
    // An HTTP GET of `url` into `localFile`; a file already there is kept. Throws net::NetworkError
    // for a transport failure and EntryAudioDownloadError for a status other than 2xx, an empty
    // body or an address that is not http or https.
    platform::runtime::Task<void> downloadFile(std::string url, std::filesystem::path localFile);

    const std::filesystem::path& documentsFolder() const { return documentsFolder_; }

private:
    EntryAudioCache(platform::runtime::MainLoop& loop, std::shared_ptr<platform::cloud::DocumentStore> documents,
                    std::shared_ptr<platform::cloud::BlobStorage> blobs, std::filesystem::path documentsFolder,
                    std::shared_ptr<platform::cloud::Console> console, std::shared_ptr<platform::net::HttpClient> http);

    // The embedded storage hands out file addresses; its own download is the copy then.
    platform::runtime::Task<void> downloadFromStorage(std::string objectPath, std::filesystem::path localFile);
    // A hidden, unique name beside `localFile` for the download under way.
    std::filesystem::path temporaryFor(const std::filesystem::path& localFile) const;

    [[maybe_unused]] platform::runtime::MainLoop& loop_;
    std::shared_ptr<platform::cloud::DocumentStore> documents_;
    std::shared_ptr<platform::cloud::BlobStorage> blobs_;
    std::filesystem::path documentsFolder_;
    std::shared_ptr<platform::cloud::Console> console_;
    std::shared_ptr<platform::net::HttpClient> http_;
};

// Deletes from `folder` every "...merge.m4a" file and every ".wav" recording of an id in
// `removableIDs`: its own file, or a continuation of it kept after a failed merge. Skips hidden
// files; an unlistable folder or a file that cannot be deleted is passed over. Blocking.
void pruneLocalAudio(const std::filesystem::path& folder, const std::set<std::string>& removableIDs);

}  // namespace tovrenna
