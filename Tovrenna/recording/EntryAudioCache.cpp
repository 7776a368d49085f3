#include "Tovrenna/recording/EntryAudioCache.h"

#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/recording/RecordingMerger.h"
#include "platform/cloud/DocumentId.h"
#include "platform/net/Response.h"
#include "platform/runtime/DurableFiles.h"
#include "platform/runtime/Memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

namespace tovrenna {

namespace cloud = platform::cloud;
namespace json = platform::json;
namespace net = platform::net;
namespace runtime = platform::runtime;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view recordingExtension = ".wav";
constexpr std::string_view mergeLeftoverSuffix = "merge.m4a";

bool isHttpURL(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

// An entry id that may become a file name of its own (not the new-entry name, which belongs to
// the recording screen).
bool isDownloadableID(const std::string& id) { return isPlainDocumentID(id) && id != JournalEntry::placeholderID; }

// Whether `stem` names the audio of one of `ids`: the entry's own recording, or a continuation
// of it kept after a failed merge.
bool belongsTo(std::string stem, const std::set<std::string>& ids) {
    if (auto kept = stem.find(RecordingMerger::keptSegmentMarker); kept != std::string::npos) stem.resize(kept);
    return ids.contains(stem);
}

void removeQuietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

// Writes `bytes` to the new file `path` and flushes it to disk. Throws.
void writeWhole(const fs::path& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + path.filename().string());
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), "cannot write " + path.filename().string());
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot flush " + path.filename().string());
    }
    ::close(fd);
}

// Puts the finished download `temporary` at `localFile` unless a file is already there (which is
// then kept), and removes the temporary either way. Throws when it cannot be put in place.
void moveIntoPlace(const fs::path& temporary, const fs::path& localFile) {
    // A copy already in place is kept: it may be playing.
    const std::error_code error = platform::runtime::moveDurably(temporary, localFile, platform::runtime::Existing::keep);
    if (error && error != std::errc::file_exists) {
        removeQuietly(temporary);
        throw std::system_error(error, "cannot store " + localFile.filename().string());
    }
    removeQuietly(temporary);
}

runtime::Task<void> downloadIgnoringResult(std::shared_ptr<EntryAudioCache> cache, std::string entryID) {
    co_await cache->downloadEntryAudioResult(std::move(entryID));
}

}  // namespace

cloud::Query entryAudioQuery(const std::string& userID) {
    return cloud::Query{std::string(JournalEntry::collection)}
        .whereEqual("User_FK", userID)
        .whereEqual("IsDeleted", false)
        .whereEqual("IsNotes", false)
        .whereEqual("IsAudioUpload", true);
}

EntryAudioPlan entryAudioPlan(const cloud::QuerySnapshot& entries, const std::string& userID) {
    const cloud::Query played = entryAudioQuery(userID);
    auto flag = [](const json::Object& data, std::string_view key) -> std::optional<bool> {
        const json::Value* value = data.find(key);
        if (value && value->isBool()) return value->asBool();
        return std::nullopt;
    };
    EntryAudioPlan plan;
    std::set<std::string> needed;
    for (const cloud::DocumentSnapshot& document : entries.documents) {
        if (!document.data) continue;
        const json::Object& data = *document.data;
        const json::Value* idValue = data.find("JournalEntryID");
        const std::string* id = idValue && idValue->isString() ? &idValue->asString() : nullptr;
        const bool plays = cloud::matches(played, data);
        if (plays && id) plan.downloads.push_back(*id);
        // Audio is given up only where it serves nothing: the entry is deleted, or its audio is
        // in storage and the entry does not play it here. A recording not uploaded yet is the
        // only copy of its audio and stays.
        const bool servesNothing = !plays && (flag(data, "IsDeleted") == true || flag(data, "IsAudioUpload") == true);
        std::set<std::string>& into = servesNothing ? plan.removable : needed;
        into.insert(document.id);
        if (id) into.insert(*id);
    }
    // An id that one document gives up and another still needs stays.
    for (const std::string& id : needed) plan.removable.erase(id);
    return plan;
}

void pruneLocalAudio(const fs::path& folder, const std::set<std::string>& removableIDs) {
    std::error_code ec;
    fs::directory_iterator listing(folder, ec);
    if (ec) return;
    std::vector<fs::path> leftovers;
    std::vector<fs::path> stale;
    for (const fs::directory_entry& item : listing) {
        const std::string name = item.path().filename().string();
        if (name.starts_with('.')) continue;
        std::error_code typeError;
        if (!item.is_regular_file(typeError)) continue;
        if (name.ends_with(mergeLeftoverSuffix)) {
            leftovers.push_back(item.path());
        } else if (name.ends_with(recordingExtension) &&
                   belongsTo(name.substr(0, name.size() - recordingExtension.size()), removableIDs)) {
            stale.push_back(item.path());
        }
    }
    for (const fs::path& file : leftovers) removeQuietly(file);
    for (const fs::path& file : stale) removeQuietly(file);
}

std::shared_ptr<EntryAudioCache> EntryAudioCache::create(runtime::MainLoop& loop,
                                                         std::shared_ptr<cloud::DocumentStore> documents,
                                                         std::shared_ptr<cloud::BlobStorage> blobs,
                                                         fs::path documentsFolder,
                                                         std::shared_ptr<cloud::Console> console,
                                                         std::shared_ptr<net::HttpClient> http) {
    return std::shared_ptr<EntryAudioCache>(new EntryAudioCache(loop, std::move(documents), std::move(blobs),
                                                                std::move(documentsFolder), std::move(console),
                                                                std::move(http)));
}

EntryAudioCache::EntryAudioCache(runtime::MainLoop& loop, std::shared_ptr<cloud::DocumentStore> documents,
                                 std::shared_ptr<cloud::BlobStorage> blobs, fs::path documentsFolder,
                                 std::shared_ptr<cloud::Console> console, std::shared_ptr<net::HttpClient> http)
    : loop_(loop),
      documents_(std::move(documents)),
      blobs_(std::move(blobs)),
      documentsFolder_(std::move(documentsFolder)),
      console_(std::move(console)),
      http_(std::move(http)) {}

runtime::Task<void> EntryAudioCache::syncEntryAudioCache(std::string userID) {
    auto self = shared_from_this();
    EntryAudioPlan plan;
    try {
        // One read of the user's entries, the fields the plan looks at only.
        cloud::Query usersQuery = cloud::Query{std::string(JournalEntry::collection)}.whereEqual("User_FK", userID);
        std::vector<std::string> fields{"JournalEntryID", "User_FK", "IsDeleted", "IsNotes", "IsAudioUpload"};
        cloud::QuerySnapshot entries = co_await documents_->queryFields(std::move(usersQuery), std::move(fields));
        // Years of entries make a plan too large to work out on the loop (and to release there).
        auto planning = runtime::background([entries = std::move(entries), userID]() mutable {
            EntryAudioPlan made = entryAudioPlan(entries, userID);
            entries = {};
            return made;
        });
        plan = co_await planning;
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        if (console_) console_->print(std::string("Failed to fetch entries ") + e.what());
        co_return;
    }
    // Which recordings are here already is asked off the loop too: years of entries are
    // thousands of files. The read and the plan are done with then: what they took from the
    // allocator (a few kilobytes per entry, for years of entries) goes back to the system rather
    // than staying resident.
    auto prune = runtime::background([folder = documentsFolder_, removable = std::move(plan.removable),
                                      downloads = std::move(plan.downloads)]() mutable {
        pruneLocalAudio(folder, removable);
        std::error_code ec;
        std::erase_if(downloads, [&](const std::string& id) {
            return isDownloadableID(id) && fs::exists(folder / (id + std::string(recordingExtension)), ec);
        });
        runtime::returnFreedMemory();
        return std::move(downloads);
    });
    std::vector<std::string> ids = co_await prune;

    for (std::size_t start = 0; start < ids.size(); start += batchSize) {
        std::vector<runtime::Task<void>> batch;
        for (std::size_t i = start; i < std::min(ids.size(), start + batchSize); ++i)
            batch.push_back(downloadIgnoringResult(self, ids[i]));
        co_await runtime::whenAll(std::move(batch));
    }
}

runtime::Task<EntryAudioDownload> EntryAudioCache::downloadEntryAudioResult(std::string entryID) {
    auto self = shared_from_this();
    try {
        fs::path file = co_await downloadEntryAudio(std::move(entryID));
        co_return EntryAudioDownload{.file = std::move(file), .error = std::nullopt};
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        co_return EntryAudioDownload{.file = std::nullopt, .error = std::string(e.what())};
    }
}

runtime::Task<fs::path> EntryAudioCache::downloadEntryAudio(std::string entryID) {
    auto self = shared_from_this();
    if (!isDownloadableID(entryID)) throw EntryAudioDownloadError("not an entry id that may name a file");
    fs::path localFile = documentsFolder_ / (entryID + std::string(recordingExtension));
    std::error_code ec;
    if (fs::exists(localFile, ec)) co_return localFile;

    const std::string objectPath = "audio/" + entryID + std::string(recordingExtension);
    std::string url = co_await blobs_->downloadURL(objectPath);
    if (isHttpURL(url)) {
        co_await downloadFile(std::move(url), localFile);
    } else {
        co_await downloadFromStorage(objectPath, localFile);
    }
    co_return localFile;
}

runtime::Task<void> EntryAudioCache::downloadFile(std::string url, fs::path localFile) {
    auto self = shared_from_this();
    if (!isHttpURL(url)) throw EntryAudioDownloadError("not an http or https address");
    net::Request request{.method = net::Method::get, .url = std::move(url)};
    net::HttpClient& client = http_ ? *http_ : net::HttpClient::shared();
    net::Response response = co_await client.fetch(std::move(request));
    if (response.status < 200 || response.status > 299)
        throw EntryAudioDownloadError("download failed with status " + std::to_string(response.status));
    if (response.body.empty()) throw EntryAudioDownloadError("download is empty");

    fs::path temporary = temporaryFor(localFile);
    auto store = runtime::background([temporary, localFile, body = std::move(response.body)] {
        try {
            writeWhole(temporary, body);
        } catch (...) {
            removeQuietly(temporary);
            throw;
        }
        moveIntoPlace(temporary, localFile);
    });
    co_await store;
}

runtime::Task<void> EntryAudioCache::downloadFromStorage(std::string objectPath, fs::path localFile) {
    auto self = shared_from_this();
    fs::path temporary = temporaryFor(localFile);
    try {
        co_await blobs_->download(objectPath, temporary);
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
    auto place = runtime::background([temporary, localFile] { moveIntoPlace(temporary, localFile); });
    co_await place;
}

fs::path EntryAudioCache::temporaryFor(const fs::path& localFile) const {
    return localFile.parent_path() / ("." + localFile.filename().string() + ".download-" + cloud::generateDocumentId());
}

}  // namespace tovrenna
