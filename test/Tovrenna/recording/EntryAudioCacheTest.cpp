// The entry audio cache on the real stores: the user's entries in an in-memory SQLite document
// store, their audio in the embedded blob storage (or behind a loopback HTTP server), and a
// temporary documents folder.

#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/recording/EntryAudioCache.h"
#include "platform/cloud/CapturingConsole.h"
#include "platform/cloud/FaultInjectingDocumentStore.h"
#include "platform/cloud/LocalBlobStorage.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "test/Tovrenna/recording/GatedBlobStorage.h"
#include "test/platform/audio/AudioTestFiles.h"
#include "test/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace platform;
using namespace tovrenna;
namespace fs = std::filesystem;

namespace {

// A hosted storage as far as downloads go: its addresses are http ones on a loopback server.
class HttpAddressStorage final : public cloud::BlobStorage {
public:
    explicit HttpAddressStorage(std::string base) : base_(std::move(base)) {}

    runtime::Task<cloud::BlobMetadata> put(std::string, std::string, std::string) override { throw unused(); }
    runtime::Task<cloud::BlobMetadata> putFile(std::string, fs::path, std::string) override { throw unused(); }
    runtime::Task<cloud::BlobMetadata> metadata(std::string) override { throw unused(); }
    runtime::Task<std::string> downloadURL(std::string path) override {
        cloud::checkBlobPath(path);
        co_return base_ + "/" + path;
    }
    runtime::Task<void> download(std::string, fs::path) override { throw unused(); }
    runtime::Task<void> remove(std::string) override { throw unused(); }

private:
    static std::logic_error unused() { return std::logic_error("not used by the audio cache"); }
    std::string base_;
};

struct Flags {
    bool deleted = false;
    bool notes = false;
    bool uploaded = true;
};

struct EntryAudioCacheTest : ::testing::Test {
    audiotest::TempFolder folder;
    fs::path documents = folder / "Documents";
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    std::shared_ptr<cloud::SqliteDocumentStore> sqlite = cloud::SqliteDocumentStore::open(loop, ":memory:");
    std::shared_ptr<cloud::FaultInjectingDocumentStore> store = cloud::FaultInjectingDocumentStore::create(loop, sqlite);
    std::shared_ptr<cloud::LocalBlobStorage> blobs = cloud::LocalBlobStorage::open(folder / "blobs", clock, documents);
    std::shared_ptr<cloud::CapturingConsole> console = cloud::CapturingConsole::create();

    EntryAudioCacheTest() { fs::create_directories(documents); }

    void putEntry(const std::string& id, Flags flags = {}, const std::string& user = "U1") {
        JournalEntry entry;
        entry.journalEntryID = id;
        entry.userFK = user;
        entry.transcription = "words of " + id;
        entry.isNotes = flags.notes;
        entry.isDeleted = flags.deleted;
        entry.isAudioUpload = flags.uploaded;
        entry.createdAt = clock->now();
        runtime::runBlocking(loop, update(*sqlite, entry, cloud::Write::replace));
    }
    // Uploads audio for `id` and returns its bytes.
    std::string putAudio(const std::string& id) {
        std::string bytes = "RIFF audio of " + id;
        runtime::runBlocking(loop, blobs->put("audio/" + id + ".wav", bytes, "audio/wav"));
        return bytes;
    }
    void touch(const std::string& name, const std::string& content = "local") {
        audiotest::writeBytes(documents / name, std::vector<char>(content.begin(), content.end()));
    }
    std::string read(const std::string& name) const {
        auto bytes = audiotest::fileBytes(documents / name);
        return std::string(bytes.begin(), bytes.end());
    }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(documents)) out.insert(e.path().filename());
        return out;
    }
    void sync(const std::shared_ptr<EntryAudioCache>& cache, const std::string& user = "U1") {
        runtime::runBlocking(loop, cache->syncEntryAudioCache(user));
    }
};

// Twelve uploaded entries and no local audio: three batches of 5, 5 and 2, each starting only
// once the one before has finished; every file lands with the stored bytes.
TEST_F(EntryAudioCacheTest, DownloadsInBatchesOfFiveOneBatchAfterTheOther) {
    std::map<std::string, std::string> stored;
    for (int i = 0; i < 12; ++i) {
        std::string id = "Entry" + std::to_string(10 + i);
        putEntry(id);
        stored[id] = putAudio(id);
    }
    auto gated = std::make_shared<recordingtest::GatedBlobStorage>(blobs, recordingtest::GatedBlobStorage::Gate::downloadURL);
    auto cache = EntryAudioCache::create(loop, store, gated, documents, console);

    auto run = runtime::spawn(cache->syncEntryAudioCache("U1"), loop);
    std::vector<std::size_t> batches;
    for (loop.runUntilIdle(); gated->waiting() > 0; loop.runUntilIdle()) {
        batches.push_back(gated->waiting());
        gated->release();
    }
    EXPECT_TRUE(run.isDone());
    EXPECT_EQ(batches, (std::vector<std::size_t>{5, 5, 2}));
    for (const auto& [id, bytes] : stored) EXPECT_EQ(read(id + ".wav"), bytes) << id;

    // Audio already on the device costs no download.
    auto again = runtime::spawn(cache->syncEntryAudioCache("U1"), loop);
    loop.runUntilIdle();
    EXPECT_TRUE(again.isDone());
    EXPECT_EQ(gated->asked(), 12u);
}

// The prune deletes only what it knows serves none of the signed-in user's entries: the audio of
// the user's deleted entries and of uploaded entries that do not play it (notes), and merge
// leftovers. The audio of entries not uploaded yet, recordings in progress and their segments,
// continuations kept after a failed merge, another account's recordings, files of unknown
// origin, hidden files and other kinds of file stay. The entries are read once, by fields.
TEST_F(EntryAudioCacheTest, ThePruneDeletesOnlyWhatItKnowsServesNothing) {
    putEntry("Uploaded1");
    putEntry("Uploaded2");
    const std::string remote2 = putAudio("Uploaded2");
    putEntry("Pending1", {.uploaded = false});
    putEntry("Deleted1", {.deleted = true});
    putEntry("DeletedPending1", {.deleted = true, .uploaded = false});
    putEntry("Note1", {.notes = true, .uploaded = true});
    putEntry("Other1", {}, "U2");
    putEntry("OtherDeleted1", {.deleted = true}, "U2");
    runtime::runBlocking(loop, sqlite->set("JournalEntries", "Odd1", {{"User_FK", "U1"}, {"IsDeleted", false}},
                                           cloud::Write::replace));
    struct File {
        const char* name;
        bool kept;
    };
    const std::vector<File> files = {
        {"Uploaded1.wav", true},
        {"Pending1.wav", true},
        {"Pending11.wav", true},  // a continuation of recording it again
        {"Pending1.unmerged-00000000001700000000-abc.wav", true},
        {"Odd1.wav", true},
        {"RecodedAudioForNewEntry.wav", true},
        {"RecodedAudioForNewEntry11.wav", true},
        {"Other1.wav", true},
        {"OtherDeleted1.wav", true},
        {"Stranger.wav", true},
        {".hidden.wav", true},
        {"notes.txt", true},
        {"Uploaded1.m4a", true},
        {"Deleted1.wav", false},
        {"Deleted1.unmerged-00000000001700000000-abc.wav", false},
        {"DeletedPending1.wav", false},
        {"Note1.wav", false},
        {"recording-2024-03-01-12-00-00-merge.m4a", false},
    };
    for (const File& f : files) touch(f.name);
    auto cache = EntryAudioCache::create(loop, store, blobs, documents, console);

    sync(cache);

    auto left = names();
    for (const File& f : files) EXPECT_EQ(left.contains(f.name), f.kept) << f.name;
    EXPECT_EQ(read("Uploaded1.wav"), "local");  // not downloaded again
    EXPECT_EQ(read("Uploaded2.wav"), remote2);
    EXPECT_EQ(store->calls(cloud::FaultInjectingDocumentStore::Operation::query), 1u);
}

// The entries are read by fields: what the cache gets of each is the five fields it looks at.
TEST_F(EntryAudioCacheTest, TheEntryListHoldsOnlyTheFieldsThePlanReads) {
    putEntry("Uploaded1");
    putEntry("Other1", {}, "U2");
    cloud::QuerySnapshot read = runtime::runBlocking(
        loop, sqlite->queryFields(cloud::Query{"JournalEntries"}.whereEqual("User_FK", "U1"),
                                  {"JournalEntryID", "User_FK", "IsDeleted", "IsNotes", "IsAudioUpload", "Absent"}));
    ASSERT_EQ(read.documents.size(), 1u);
    EXPECT_EQ(read.documents[0].id, "Uploaded1");
    EXPECT_EQ(read.documents[0].data, (json::Object{{"JournalEntryID", "Uploaded1"},
                                                     {"User_FK", "U1"},
                                                     {"IsDeleted", false},
                                                     {"IsNotes", false},
                                                     {"IsAudioUpload", true}}));
    EntryAudioPlan plan = entryAudioPlan(read, "U1");
    EXPECT_EQ(plan.downloads, (std::vector<std::string>{"Uploaded1"}));
    EXPECT_TRUE(plan.removable.empty());
}

// When the entry list cannot be read, nothing is deleted and nothing downloaded.
TEST_F(EntryAudioCacheTest, AnUnreadableEntryListChangesNothing) {
    putEntry("Uploaded2");
    putAudio("Uploaded2");
    touch("Stranger.wav");
    touch("recording-2024-03-01-12-00-00-merge.m4a");
    const auto before = names();
    auto cache = EntryAudioCache::create(loop, store, blobs, documents, console);

    store->failNext(cloud::FaultInjectingDocumentStore::Operation::query,
                    cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    sync(cache);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(console->lines().front().rfind("Failed to fetch entries ", 0), 0u);
}

// Each download lands whole under its name only on success; a failed status, an empty body, a
// refused connection or a missing object leave no file and no temporary behind, the other
// downloads go on, and an id that is not a plain document id never becomes a file name.
TEST_F(EntryAudioCacheTest, DownloadsLandWholeOrNotAtAll) {
    test_support::LoopbackServer server;
    const std::string wav(2048, 'w');
    test_support::ScriptedReply audioReply{200, wav, "audio/wav", {}};
    server.on("GET", "/audio/Good1.wav", {audioReply});
    server.on("GET", "/audio/Gone1.wav", {test_support::ScriptedReply::text("no such object", 404)});
    server.on("GET", "/audio/Broken1.wav", {test_support::ScriptedReply::text("", 500)});
    server.on("GET", "/audio/Empty1.wav", {test_support::ScriptedReply{200, "", "audio/wav", {}}});
    for (const char* id : {"Good1", "Gone1", "Broken1", "Empty1"}) putEntry(id);
    runtime::runBlocking(loop, sqlite->set("JournalEntries", "Evil1",
                                           {{"JournalEntryID", "../../evil"}, {"User_FK", "U1"}, {"Transcription", ""},
                                            {"IsNotes", false}, {"IsDeleted", false}, {"IsAudioUpload", true},
                                            {"CreatedAt", clock->now()}},
                                           cloud::Write::replace));
    auto cache = EntryAudioCache::create(loop, store, std::make_shared<HttpAddressStorage>(server.url()), documents, console);

    sync(cache);

    EXPECT_EQ(names(), (std::set<std::string>{"Good1.wav"}));
    EXPECT_EQ(read("Good1.wav"), wav);
    EXPECT_FALSE(fs::exists(folder / "evil.wav"));
    EXPECT_FALSE(fs::exists(folder.path().parent_path() / "evil.wav"));
    EXPECT_EQ(server.requests().size(), 4u);

    struct Case {
        const char* id;
        std::string error;
    };
    auto refused = EntryAudioCache::create(loop, store, std::make_shared<HttpAddressStorage>(test_support::LoopbackServer::refusedURL()),
                                           documents, console);
    for (const Case& c : {Case{"Gone1", "status 404"}, Case{"Empty1", "empty"}, Case{"../../evil", "id"}}) {
        SCOPED_TRACE(c.id);
        EntryAudioDownload result = runtime::runBlocking(loop, cache->downloadEntryAudioResult(c.id));
        EXPECT_FALSE(result.file);
        ASSERT_TRUE(result.error);
        EXPECT_NE(result.error->find(c.error), std::string::npos) << *result.error;
    }
    EntryAudioDownload offline = runtime::runBlocking(loop, refused->downloadEntryAudioResult("Other1"));
    EXPECT_TRUE(offline.error);

    // With the embedded storage, a missing object is an error and leaves nothing either.
    auto local = EntryAudioCache::create(loop, store, blobs, documents, console);
    EntryAudioDownload missing = runtime::runBlocking(loop, local->downloadEntryAudioResult("NoAudio1"));
    EXPECT_TRUE(missing.error);
    EXPECT_EQ(names(), (std::set<std::string>{"Good1.wav"}));
}

}  // namespace
