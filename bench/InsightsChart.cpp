// The Insights chart over 10,000 entries spread over five years (each with a one-kilobyte
// transcript) and 20,000 prediction-score records (a PHQ and a GAD record per entry), in the
// entry manager's order (by document id, unrelated to the dates), device zone Berlin.
//
// - UpdateScoresOffLoop: the work a fetch does off the main loop (`computeDays`): the records
//   indexed once, the listed entries that have one made into rows, grouped by local day, days
//   built and sorted; the inputs it uses up and the days it replaces freed.
//   PeerLiteralScan beside it reads the steps plainly: every entry scans the records from the
//   first for its PHQ and then its GAD record, and every entry's day is computed by the calendar.
// - UpdateScoresMainLoopPart: what `updateScores` costs the main loop: taking the entry list and
//   model ids (`takeSources`, with the shared copy of the list the Insights model keeps) and every
//   turn of the loop the computation takes (the publication of the days, replacing the last ones,
//   and the end of the task), measured by the loop's turn observer. Counters: take_ms, turns_ms,
//   and list_copy_ms, the shared copy made when a list is published (not part of a fetch).
// - WholeFetch: `fetchAllPredictions` from a store file (the user's deleted entries, the 20,000
//   score documents, records made off the loop, days computed and published), start to end.
//   ScoreQuery beside it is the store's query of the score documents alone.
//
//     build/bench/bench_InsightsChart
//
// Reported as min / median / max over repetitions (bench/Statistics.h).

#include "bench/FiveYears.h"
#include "bench/Statistics.h"

#include "Tovrenna/insights/InsightsChartViewModel.h"
#include "Tovrenna/insights/InsightsViewModel.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/User.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/json/Codec.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Calendar.h"
#include "platform/text/TimeZone.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tovrenna;
namespace runtime = platform::runtime;
namespace text = platform::text;
using bench::deviceCalendar;
using bench::utcDay;
namespace cloud = platform::cloud;
namespace json = platform::json;
using platform::Date;

constexpr int entryCount = 10'000;
constexpr const char* user = "bench-user";

// Five years of entries at random instants, 5 % of them deleted, in document-id order.
std::vector<JournalEntry> makeJournal() {
    std::mt19937_64 random(18);
    std::vector<JournalEntry> entries(entryCount);
    for (JournalEntry& entry : entries) {
        entry.journalEntryID = "e" + std::to_string(random());
        entry.userFK = user;
        entry.isDeleted = random() % 20 == 0;
        entry.transcription = bench::kilobyteTranscript(random);
        entry.places = "Work, Family";
        entry.sentimentScore = random() % 2 ? "0.4" : "-0.2";
        entry.createdAt = bench::instantInFiveYears(random);
    }
    std::sort(entries.begin(), entries.end(),
              [](const JournalEntry& a, const JournalEntry& b) { return a.journalEntryID < b.journalEntryID; });
    return entries;
}

const std::vector<JournalEntry>& journal() {
    static const std::vector<JournalEntry> entries = makeJournal();
    return entries;
}

std::vector<SharedEntry> listedEntries() {
    std::vector<SharedEntry> listed;
    for (const JournalEntry& e : journal())
        if (e.isDeleted != true) listed.push_back(std::make_shared<const JournalEntry>(e));
    return listed;
}

// A PHQ and a GAD record per entry, in a shuffled fetch order.
std::vector<PredictionScores> makeRecords() {
    std::mt19937_64 random(5);
    std::vector<PredictionScores> records;
    for (const JournalEntry& e : journal()) {
        PredictionScores phq;
        phq.journalEntryID = e.journalEntryID;
        phq.modelID = "phq-model";
        phq.userFK = user;
        for (int i = 0; i < 9; ++i) phq.values.push_back(static_cast<std::int64_t>(random() % 4));
        PredictionScores gad = phq;
        gad.modelID = "gad-model";
        gad.values.resize(7);
        records.push_back(std::move(phq));
        records.push_back(std::move(gad));
    }
    std::shuffle(records.begin(), records.end(), random);
    return records;
}

const std::vector<PredictionScores>& records() {
    static const std::vector<PredictionScores> all = makeRecords();
    return all;
}

InsightsChartViewModel::Sources sources() {
    return {std::make_shared<const std::vector<SharedEntry>>(listedEntries()), "phq-model", "gad-model", deviceCalendar()};
}

void BM_UpdateScoresOffLoop(benchmark::State& state) {
    const auto listed = sources();
    std::vector<BarSectionModel> shown;
    for (auto _ : state) {
        // The inputs a fetch hands over: the entry list taken (shared entries) and the records.
        state.PauseTiming();
        auto taken = listed;
        std::vector<PredictionScores> batch = records();
        state.ResumeTiming();
        auto built = InsightsChartViewModel::computeDays(std::move(taken), std::move(batch));
        benchmark::DoNotOptimize(built.data());
        // Publishing the new days lets go of the last ones, also off the loop.
        shown = std::move(built);
    }
    if (shown.size() < 1000) throw std::runtime_error("too few days charted");
    state.counters["days"] = static_cast<double>(shown.size());
}

// The steps as read plainly: a scan of the records per entry and model, a calendar per entry.
void BM_PeerLiteralScan(benchmark::State& state) {
    const auto taken = sources();
    std::size_t days = 0;
    for (auto _ : state) {
        std::vector<std::pair<Date, std::vector<InsightsRow>>> groups;
        for (const SharedEntry& entry : *taken.entries) {
            bool any = false;
            for (const auto& r : records()) any = any || (r.journalEntryID && *r.journalEntryID == entry->journalEntryID);
            if (!any) continue;
            auto first = [&](const std::string& model) -> const PredictionScores* {
                for (const auto& r : records())
                    if (r.journalEntryID && *r.journalEntryID == entry->journalEntryID && r.modelID && *r.modelID == model)
                        return &r;
                return nullptr;
            };
            const PredictionScores* phq = first(taken.phqModelId);
            const PredictionScores* gad = first(taken.gadModelId);
            VoiceAnalysisData values;
            values.phq = phq && !phq->values.empty() ? phq->values : std::vector<std::int64_t>(9, 0);
            values.gad = gad && !gad->values.empty() ? gad->values : std::vector<std::int64_t>(7, 0);
            const Date day = taken.calendar.startOfDay(entry->createdAt);
            auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == day; });
            if (found == groups.end()) found = groups.insert(groups.end(), {day, {}});
            found->second.push_back(std::make_shared<InsightsEntryListCellViewModel>(entry, std::move(values)));
        }
        std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<BarSectionModel> built;
        for (auto& [day, rows] : groups) built.emplace_back(day, std::move(rows));
        days = built.size();
        benchmark::DoNotOptimize(built.data());
    }
    state.counters["days"] = static_cast<double>(days);
}

AppServices services(runtime::MainLoop& loop, std::shared_ptr<cloud::DocumentStore> documents) {
    AppServices s;
    s.loop = &loop;
    s.settings = platform::settings::SettingsStore::inMemory();
    s.documents = std::move(documents);
    s.calendar = deviceCalendar;
    s.locale = [] { return text::Locale{"en_US"}; };
    return s;
}

void BM_UpdateScoresMainLoopPart(benchmark::State& state) {
    runtime::MainLoop loop(std::make_shared<runtime::ManualClock>(utcDay(2025, 1, 10)));
    auto store = AppStore::create(services(loop, cloud::SqliteDocumentStore::open(loop, ":memory:")));
    store->journalEntryManager()->allEntries.set(listedEntries());
    store->phqModelId.set("phq-model");
    store->gadModelId.set("gad-model");
    auto chart = InsightsChartViewModel::create();
    std::chrono::steady_clock::duration onLoop{};
    loop.setTurnObserver([&](std::chrono::steady_clock::duration turn) { onLoop += turn; });
    double worstTurnMs = 0;
    std::chrono::steady_clock::duration taking{}, turns{}, copying{};
    for (auto _ : state) {
        // The records arrive made off the loop (from the store's query), as a fetch's do: made on
        // the loop, their freeing off it would fill the loop thread's heap with chunks to merge.
        std::vector<PredictionScores> batch = runtime::runBlocking(loop, runtime::background([] { return records(); }));
        // The Insights model keeps a shared copy of each list the entry manager publishes, made
        // as the list arrives (not part of a fetch; reported beside it).
        const auto copyStart = std::chrono::steady_clock::now();
        InsightsChartViewModel::EntryList listed =
            std::make_shared<const std::vector<SharedEntry>>(store->journalEntryManager()->allEntries.value());
        copying += std::chrono::steady_clock::now() - copyStart;
        onLoop = {};
        const auto start = std::chrono::steady_clock::now();
        auto taken = InsightsChartViewModel::takeSources(*store, std::move(listed));
        const auto took = std::chrono::steady_clock::now() - start;
        // The task's first turn (up to its wait for the background) runs inside spawn.
        const auto spawnStart = std::chrono::steady_clock::now();
        runtime::spawn(chart->updateScores(std::move(batch), std::move(taken)), loop);
        const auto spawned = std::chrono::steady_clock::now() - spawnStart;
        loop.runUntilIdle();
        const auto total = took + spawned + onLoop;
        taking += took;
        turns += spawned + onLoop;
        const double seconds = std::chrono::duration<double>(total).count();
        worstTurnMs = std::max(worstTurnMs, seconds * 1000);
        state.SetIterationTime(seconds);
    }
    loop.setTurnObserver({});
    if (!chart->_scores.value() || chart->_scores.value()->size() < 1000) throw std::runtime_error("nothing published");
    state.counters["worst_ms"] = worstTurnMs;
    // The two parts, on average: taking the sources, and the task's turns (publishing among them).
    const double iterations = static_cast<double>(state.iterations());
    state.counters["take_ms"] = std::chrono::duration<double, std::milli>(taking).count() / iterations;
    state.counters["turns_ms"] = std::chrono::duration<double, std::milli>(turns).count() / iterations;
    state.counters["list_copy_ms"] = std::chrono::duration<double, std::milli>(copying).count() / iterations;
}

// A store file in memory where the system offers one.
struct StoreFile {
    std::filesystem::path folder;
    std::filesystem::path file;
    StoreFile() {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "tovrenna-bench-insights-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        file = folder / "documents.sqlite";
        runtime::MainLoop loop(std::make_shared<runtime::SystemClock>(), 1);
        auto store = cloud::SqliteDocumentStore::open(loop, file);
        runtime::runBlocking(loop, write(store));
        loop.runUntilIdle();
    }
    ~StoreFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static runtime::Task<void> write(std::shared_ptr<cloud::SqliteDocumentStore> store) {
        for (const JournalEntry& e : journal()) co_await update(*store, e, cloud::Write::replace);
        std::size_t n = 0;
        for (const PredictionScores& r : records()) {
            PredictionScores stored = r;
            stored.id = "s" + std::to_string(n++);
            co_await store->set(std::string(PredictionScores::collection), *stored.id, stored.toDictionary(),
                                cloud::Write::replace);
        }
    }
};

const StoreFile& storeFile() {
    static const StoreFile file;
    return file;
}

void BM_WholeFetch(benchmark::State& state) {
    runtime::MainLoop loop;
    auto documents = cloud::SqliteDocumentStore::open(loop, storeFile().file);
    auto store = AppStore::create(services(loop, documents));
    User me;
    me.userID = user;
    store->currentUser.set(me);
    store->journalEntryManager()->allEntries.set(listedEntries());
    store->phqModelId.set("phq-model");
    store->gadModelId.set("gad-model");
    auto insights = InsightsViewModel::create(store);
    loop.runUntilIdle();  // the fetches creation starts, and the indexes of their queries
    for (auto _ : state) {
        runtime::spawn(insights->fetchAllPredictions(), loop);
        loop.runUntilIdle();
    }
    if (!insights->chartViewModel->_scores.value() || insights->chartViewModel->_scores.value()->size() < 1000)
        throw std::runtime_error("the fetch charted nothing");
}

void BM_ScoreQuery(benchmark::State& state) {
    runtime::MainLoop loop;
    auto documents = cloud::SqliteDocumentStore::open(loop, storeFile().file);
    std::size_t count = 0;
    for (auto _ : state) {
        cloud::Query query{std::string(PredictionScores::collection), {}};
        query.whereEqual("User_FK", user);
        count = runtime::runBlocking(loop, documents->query(std::move(query))).documents.size();
    }
    if (count != records().size()) throw std::runtime_error("the query missed documents");
}

BENCHMARK(BM_UpdateScoresOffLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->Apply(bench::minMedianMax);
BENCHMARK(BM_PeerLiteralScan)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->Apply(bench::minMedianMax);
BENCHMARK(BM_UpdateScoresMainLoopPart)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->Apply(bench::minMedianMax);
BENCHMARK(BM_WholeFetch)->Unit(benchmark::kMillisecond)->Repetitions(5)->Apply(bench::minMedianMax);
BENCHMARK(BM_ScoreQuery)->Unit(benchmark::kMillisecond)->Repetitions(5)->Apply(bench::minMedianMax);

}  // namespace
