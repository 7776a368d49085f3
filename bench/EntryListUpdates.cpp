// The entry list as years of entries grow it, on one signed-in user's varied journal
// (bench/Journal.h) of 1,000, 10,000 and 100,000 entries, 5 % deleted:
//   - SavedEntryReachesTheList: one new entry saved as the app saves it (a merge write of the
//     record), timed from the save to the entry manager's list holding it. Goal: at most 1 ms,
//     also at 100,000. Beside it PeerSavedEntryReachesAList: plain SQLite inserting the same
//     entry as JSON into its table in the same file, decoding the JSON into the app's record and
//     putting it in place in an id-ordered list.
//   - LongestLoopTurnDuringSignIn: the sign-in the app runs once the account is known (profile,
//     entry list, entry-audio sync, notification preferences), on a fresh loop, until the loop is
//     idle with every entry in the list. Reported: the longest single turn of the main loop
//     ("longest_turn_ms", the benchmark's own time; goal at most 16 ms at 10,000), the whole
//     sign-in ("sign_in_ms") and the number of turns. No plain peer exists for a sign-in.
//
//     build/bench/bench_EntryListUpdates --benchmark_filter=/10000

#include "bench/Journal.h"
#include "bench/Statistics.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/model/JournalEntryManager.h"
#include "Tovrenna/recording/EntryAudioCache.h"
#include "Tovrenna/services/StoreUserSession.h"
#include "platform/cloud/Authentication.h"
#include "platform/cloud/LocalBlobStorage.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/settings/SettingsStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace cloud = platform::cloud;
namespace runtime = platform::runtime;
using tovrenna::JournalEntry;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A copy of the journal's folder for benchmarks that write, so every benchmark reads the journal
// as written. Made once per size and name.
const fs::path& journalCopy(int count, const std::string& name) {
    static std::map<std::pair<int, std::string>, fs::path> copies;
    auto found = copies.find({count, name});
    if (found != copies.end()) return found->second;
    const auto& journal = bench::journal(count);
    const fs::path folder = bench::detail::scratch().path / (name + "-" + std::to_string(count));
    fs::create_directories(folder);
    fs::copy_file(journal.file, folder / "documents.sqlite", fs::copy_options::overwrite_existing);
    return copies.emplace(std::pair{count, name}, folder).first->second;
}

// ---- One saved entry ----

void SavedEntryReachesTheList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto& journal = bench::journal(count);
    const fs::path folder = journalCopy(count, "saves");
    runtime::MainLoop loop(std::make_shared<runtime::SystemClock>(), 1);
    tovrenna::AppServices services;
    services.loop = &loop;
    services.settings = platform::settings::SettingsStore::inMemory();
    services.documents = cloud::SqliteDocumentStore::open(loop, folder / "documents.sqlite");
    auto manager = tovrenna::JournalEntryManager::create(services, [] { return std::string(bench::journalUser); });
    manager->listenToEntries(std::string(bench::journalUser));
    loop.runUntilIdle();
    std::size_t expected = manager->allEntries.value().size();
    if (expected < journal.shown) {  // earlier repetitions' saves are in the file too
        state.SkipWithError(("the list holds " + std::to_string(expected) + " entries, not " +
                             std::to_string(journal.shown)).c_str());
        return;
    }

    static std::uint64_t runs = 0;  // every run saves entries of its own
    std::mt19937_64 random(count * 1000 + ++runs);
    platform::Date at{std::chrono::seconds{1'800'000'000}};
    for (auto _ : state) {
        JournalEntry entry = bench::variedEntry(random, at, bench::journalUser);
        entry.isDeleted = false;
        const std::string id = entry.journalEntryID;
        const auto changes = manager->allEntries.changeCount();
        const auto start = Clock::now();
        runtime::spawn(tovrenna::update(*services.documents, std::move(entry), cloud::Write::merge), loop);
        loop.runUntilIdle();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (manager->allEntries.changeCount() != changes + 1 || manager->allEntries.value().size() != ++expected) {
            state.SkipWithError("the entry did not reach the list");
            break;
        }
    }
    state.counters["entries"] = count;
    state.counters["list"] = static_cast<double>(expected);
}

// The same save by hand: the entry's JSON into the peer's table, decoded into the app's record,
// and put in its place in a list ordered by id.
void PeerSavedEntryReachesAList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path folder = journalCopy(count, "peer-saves");
    sqlite3* db = nullptr;
    if (sqlite3_open((folder / "documents.sqlite").c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open the peer");
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    const std::string table(bench::peerTable);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, ("SELECT id, data FROM " + table + " WHERE user = ?1 AND deleted = 0 ORDER BY id").c_str(),
                       -1, &select, nullptr);
    sqlite3_bind_text(select, 1, bench::journalUser.data(), static_cast<int>(bench::journalUser.size()), SQLITE_STATIC);
    std::vector<std::string> ids;
    std::vector<std::shared_ptr<const JournalEntry>> list;
    while (sqlite3_step(select) == SQLITE_ROW) {
        ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
        const auto* text = static_cast<const char*>(sqlite3_column_blob(select, 1));
        list.push_back(std::make_shared<const JournalEntry>(platform::json::decodeJSON<JournalEntry>(
            std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(select, 1))))));
    }
    sqlite3_finalize(select);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, ("INSERT OR REPLACE INTO " + table + " VALUES (?1, ?2, ?3, ?4)").c_str(), -1, &insert,
                       nullptr);

    static std::uint64_t runs = 0;  // every run saves entries of its own
    std::mt19937_64 random(count * 1000 + ++runs);
    platform::Date at{std::chrono::seconds{1'800'000'000}};
    for (auto _ : state) {
        JournalEntry entry = bench::variedEntry(random, at, bench::journalUser);
        entry.isDeleted = false;
        const auto start = Clock::now();
        const std::string json = platform::json::encodeJSON(entry);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(insert, 1, entry.journalEntryID.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, entry.userFK.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 3, 0);
        sqlite3_bind_text(insert, 4, json.data(), static_cast<int>(json.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        auto record = std::make_shared<const JournalEntry>(platform::json::decodeJSON<JournalEntry>(json));
        auto place = std::lower_bound(ids.begin(), ids.end(), record->journalEntryID);
        const auto index = place - ids.begin();
        ids.insert(place, record->journalEntryID);
        list.insert(list.begin() + index, std::move(record));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.counters["entries"] = count;
    state.counters["list"] = static_cast<double>(list.size());
}

// ---- Sign-in ----

// The account the journal belongs to, signed in.
class SignedInAccount final : public cloud::Authentication {
public:
    std::optional<cloud::Account> currentAccount() const override {
        cloud::Account account;
        account.uid = std::string(bench::journalUser);
        account.email = "ann.lee@example.com";
        return account;
    }
    runtime::Task<cloud::Account> createAccount(std::string, std::string) override { throw unused(); }
    runtime::Task<cloud::Account> signIn(std::string, std::string) override { throw unused(); }
    void signOut() override {}
    runtime::Task<void> deleteCurrentAccount() override { throw unused(); }
    runtime::Task<void> sendEmailVerification() override { throw unused(); }
    runtime::Task<void> sendPasswordReset(std::string) override { throw unused(); }
    runtime::Task<cloud::Account> signIn(cloud::ProviderCredential) override { throw unused(); }

private:
    static cloud::AuthError unused() { return cloud::AuthError(cloud::AuthError::Code::unavailable); }
};

// The journal as a device that has used it for years holds it: the profile document beside the
// entries, and the audio of every recorded entry in the documents folder.
const fs::path& signInFolder(int count) {
    static std::map<int, fs::path> folders;
    auto found = folders.find(count);
    if (found != folders.end()) return found->second;
    const fs::path folder = journalCopy(count, "sign-in");
    {
        runtime::MainLoop loop(std::make_shared<runtime::SystemClock>(), 1);
        auto store = cloud::SqliteDocumentStore::open(loop, folder / "documents.sqlite");
        platform::json::Object profile{{"UserID", std::string(bench::journalUser)},
                                       {"Key", "profile"},
                                       {"FirstName", "Ann"},
                                       {"LastName", "Lee"},
                                       {"Email", "ann.lee@example.com"}};
        runtime::runBlocking(loop, store->set("Users", "profile", profile, cloud::Write::replace));
        // The audio sync reads by user only; index that field as the app's earlier starts did.
        runtime::runBlocking(loop, store->queryFields(cloud::Query{std::string(JournalEntry::collection)}.whereEqual(
                                                          "User_FK", std::string(bench::journalUser)),
                                                      {"JournalEntryID"}));
    }
    fs::create_directories(folder / "documents");
    for (const JournalEntry& e : bench::variedJournal(count))
        if (!e.isNotes && e.isDeleted != true) std::ofstream(folder / "documents" / (e.journalEntryID + ".wav"));
    return folders.emplace(count, folder).first->second;
}

void LongestLoopTurnDuringSignIn(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto& journal = bench::journal(count);
    const fs::path& folder = signInFolder(count);
    Clock::duration longest{}, whole{};
    std::size_t turns = 0;
    for (auto _ : state) {
        runtime::MainLoop loop(std::make_shared<runtime::SystemClock>());
        tovrenna::AppServices services;
        services.loop = &loop;
        services.settings = platform::settings::SettingsStore::inMemory();
        services.documents = cloud::SqliteDocumentStore::open(loop, folder / "documents.sqlite");
        services.notifications = std::make_shared<platform::observe::NotificationCenter>();
        services.auth = std::make_shared<SignedInAccount>();
        services.blobs = cloud::LocalBlobStorage::open(folder / "blobs", loop.sharedClock(), folder / "documents");
        auto audioCache =
            tovrenna::EntryAudioCache::create(loop, services.documents, services.blobs, folder / "documents", nullptr);
        services.syncEntryAudioCache = [audioCache](std::string userID) {
            return audioCache->syncEntryAudioCache(std::move(userID));
        };
        auto store = tovrenna::AppStore::create(services);

        longest = {};
        turns = 0;
        loop.setTurnObserver([&](Clock::duration turn) {
            longest = std::max(longest, turn);
            ++turns;
        });
        const auto start = Clock::now();
        bool signedIn = false;
        // Started from a turn of the loop, as the tab shell starts it.
        loop.post([&] {
            runtime::spawn(
                [](std::shared_ptr<tovrenna::AppStore> store, bool* signedIn) -> runtime::Task<void> {
                    *signedIn = co_await tovrenna::fetchUser(std::move(store));
                }(store, &signedIn),
                loop);
        });
        loop.runUntilIdle(std::chrono::minutes(5));
        whole = Clock::now() - start;
        loop.setTurnObserver({});
        state.SetIterationTime(std::chrono::duration<double>(longest).count());
        if (!signedIn || store->journalEntryManager()->allEntries.value().size() != journal.shown)
            state.SkipWithError("the sign-in did not load the user's entries");
        store->journalEntryManager()->reset();
    }
    state.counters["longest_turn_ms"] = milliseconds(longest);
    state.counters["sign_in_ms"] = milliseconds(whole);
    state.counters["turns"] = static_cast<double>(turns);
    state.counters["entries"] = count;
}

const bool registered = [] {
    for (int count : {1'000, 10'000, 100'000}) {
        for (auto [name, run] : {std::pair{"SavedEntryReachesTheList", &SavedEntryReachesTheList},
                                 std::pair{"PeerSavedEntryReachesAList", &PeerSavedEntryReachesAList}})
            benchmark::RegisterBenchmark(name, run)
                ->Arg(count)
                ->UseManualTime()
                ->Iterations(200)
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(5)
                ->Apply(bench::minMedianMax);
        benchmark::RegisterBenchmark("LongestLoopTurnDuringSignIn", LongestLoopTurnDuringSignIn)
            ->Arg(count)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->Apply(bench::minMedianMax);
    }
    return true;
}();

}  // namespace
