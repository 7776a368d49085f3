// The journal list's query: one signed-in user's entries that are not deleted, out of a journal
// of 1,000 / 10,000 / 100,000 varied entries (bench/Journal.h), decoded into the app's own
// JournalEntry records, in id order. Each size runs three ways in the same program, on the same
// file, returning the same records:
//   - StoreListen: the entry manager's path, a listener whose shared records are made straight
//     from the stored documents (listenToRecords), timed from the listen to the list's delivery.
//   - StoreFetchAll: a one-off read of the same records (fetchAll).
//   - Peer: a plain SQLite table of the same entries as JSON text (user and deleted flag in
//     columns, indexed), selected, filtered and sorted by SQL and decoded by the app's JSON decoder.
// Goal: the store's query no slower than the peer's.
//
//     build/bench/bench_DocumentQuery --benchmark_filter=/10000

#include "bench/Journal.h"
#include "bench/Statistics.h"

#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/JournalEntry.h"
#include "platform/cloud/SqliteDocumentStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tovrenna::JournalEntry;
namespace cloud = platform::cloud;
namespace runtime = platform::runtime;

void counters(benchmark::State& state, const bench::JournalFile& journal, std::size_t found) {
    state.counters["entries"] = journal.count;
    state.counters["results"] = static_cast<double>(found);
    state.counters["json_bytes_per_entry"] = journal.jsonBytesPerEntry;
    if (found != journal.shown) state.SkipWithError("the query did not return the user's entries");
}

void StoreListen(benchmark::State& state) {
    const auto& journal = bench::journal(static_cast<int>(state.range(0)));
    runtime::MainLoop loop(std::make_shared<runtime::SystemClock>(), 1);
    auto store = cloud::SqliteDocumentStore::open(loop, journal.file);
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<std::shared_ptr<const JournalEntry>> entries;
        bool delivered = false;
        tovrenna::RecordList<JournalEntry>::Handlers handlers;
        handlers.onList = [&](const std::vector<std::shared_ptr<const JournalEntry>>& records) {
            entries = records;
            delivered = true;
        };
        auto registration = tovrenna::listenToRecords<JournalEntry>(
            *store,
            [](cloud::Query query) {
                return std::move(query).whereEqual("User_FK", std::string(bench::journalUser)).whereEqual("IsDeleted", false);
            },
            std::move(handlers), {});
        loop.runUntilIdle();
        if (!delivered) state.SkipWithError("no records were delivered");
        registration.remove();
        found = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    counters(state, journal, found);
}

void StoreFetchAll(benchmark::State& state) {
    const auto& journal = bench::journal(static_cast<int>(state.range(0)));
    runtime::MainLoop loop(std::make_shared<runtime::SystemClock>(), 1);
    auto store = cloud::SqliteDocumentStore::open(loop, journal.file);
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<JournalEntry> entries = runtime::runBlocking(
            loop, tovrenna::fetchAll<JournalEntry>(*store, [](cloud::Query query) {
                return std::move(query).whereEqual("User_FK", std::string(bench::journalUser)).whereEqual("IsDeleted", false);
            }));
        found = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    counters(state, journal, found);
}

void Peer(benchmark::State& state) {
    const auto& journal = bench::journal(static_cast<int>(state.range(0)));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(journal.file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the peer");
    sqlite3_stmt* select = nullptr;
    const std::string sql =
        "SELECT data FROM " + std::string(bench::peerTable) + " WHERE user = ?1 AND deleted = 0 ORDER BY id";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<JournalEntry> entries;
        sqlite3_bind_text(select, 1, bench::journalUser.data(), static_cast<int>(bench::journalUser.size()),
                          SQLITE_STATIC);
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto* text = static_cast<const char*>(sqlite3_column_blob(select, 0));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(select, 0));
            try {
                entries.push_back(platform::json::decodeJSON<JournalEntry>(std::string_view(text, size)));
            } catch (const platform::json::DecodingError&) {
            }
        }
        sqlite3_reset(select);
        found = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    counters(state, journal, found);
}

// Writing entries as the app writes them, one transaction each, into the journal's file.
void WriteEntries(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto entries = bench::variedJournal(count, 23);
    for (auto _ : state) {
        state.PauseTiming();
        bench::detail::Scratch folder;
        runtime::MainLoop loop(std::make_shared<runtime::SystemClock>(), 1);
        auto store = cloud::SqliteDocumentStore::open(loop, folder.path / "documents.sqlite");
        runtime::runBlocking(loop, store->query(bench::journalQuery()));  // indexed, as after a start
        state.ResumeTiming();
        for (const JournalEntry& e : entries)
            runtime::runBlocking(loop, tovrenna::update(*store, e, cloud::Write::replace));
    }
    state.counters["entries"] = count;
}

// Each size's three ways side by side.
const bool registered = [] {
    for (int count : {1'000, 10'000, 100'000}) {
        for (auto [name, run] : {std::pair{"StoreListen", &StoreListen}, std::pair{"StoreFetchAll", &StoreFetchAll},
                                 std::pair{"Peer", &Peer}})
            benchmark::RegisterBenchmark(name, run)
                ->Arg(count)
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->Apply(bench::minMedianMax);
    }
    benchmark::RegisterBenchmark("WriteEntries", WriteEntries)->Arg(1'000)->Iterations(1)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
