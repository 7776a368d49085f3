// The journal list's query: a user's entries that are not deleted, out of 10,000 entry-sized
// documents (about 1 KB each) spread over 10 users, decoded into objects. Also measures how long
// writing those 10,000 documents takes, one transaction per document as the app writes them.

#include "platform/cloud/DocumentId.h"
#include "platform/cloud/SqliteDocumentStore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

using namespace platform;
using namespace platform::cloud;

namespace {

constexpr int documentCount = 10'000;
constexpr int userCount = 10;

std::string userId(int n) { return "user-" + std::to_string(n); }

// Shaped like a journal entry: ids, a transcript, flags, dates, tags and scores.
Object entry(int n) {
    const Date created{std::chrono::seconds{1'700'000'000 + n * 3600}};
    std::string transcript;
    while (transcript.size() < 600) transcript += "Today I walked by the river and felt calmer than yesterday. ";
    return Object{
        {"JournalEntryID", "entry-" + std::to_string(n)},
        {"User_FK", userId(n % userCount)},
        {"Title", "Evening walk number " + std::to_string(n)},
        {"Transcription", transcript},
        {"CreatedAt", created},
        {"UpdatedAt", created + std::chrono::minutes{5}},
        {"Duration", 60 + n % 300},
        {"IsDeleted", (n / userCount) % 10 == 0},
        {"IsNotes", n % 3 == 0},
        {"IsAudioUpload", true},
        {"Inspiration_PublicFlag", n % 7 == 0},
        {"Emojis", json::Array{"😌", "🌊", "🚶"}},
        {"Emotions", json::Array{"calm", "grateful"}},
        {"Topics", json::Array{"nature", "exercise"}},
        {"SentimentScore", 0.25 + (n % 50) / 100.0},
        {"PHQ", json::Array{1, 0, 2, 1, 0, 0, 1, 0}},
    };
}

struct TempFile {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("bench-documents-" + generateDocumentId());
    std::filesystem::path file = folder / "documents.sqlite";
    TempFile() { std::filesystem::create_directories(folder); }
    ~TempFile() { std::filesystem::remove_all(folder); }
};

Query userEntries() {
    return Query{"JournalEntries"}.whereEqual("User_FK", userId(3)).whereEqual("IsDeleted", false);
}

void fill(runtime::MainLoop& loop, DocumentStore& store) {
    for (int n = 0; n < documentCount; ++n)
        runtime::runBlocking(loop, store.set("JournalEntries", "entry-" + std::to_string(n), entry(n), Write::replace));
}

// The app queries (or listens) before it writes, so the queried fields are already indexed and
// each write also updates their index entries.
void writeEntries(benchmark::State& state, bool onDisk) {
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    for (auto _ : state) {
        state.PauseTiming();
        TempFile temp;
        auto store = SqliteDocumentStore::open(loop, onDisk ? temp.file : std::filesystem::path(":memory:"));
        runtime::runBlocking(loop, store->query(userEntries()));
        state.ResumeTiming();
        fill(loop, *store);
    }
    state.counters["documents"] = documentCount;
}

void BM_WriteEntriesToFile(benchmark::State& state) { writeEntries(state, true); }
void BM_WriteEntriesInMemory(benchmark::State& state) { writeEntries(state, false); }

// The first query on fields nobody asked about before builds their index from every document.
void BM_FirstQueryIndexesItsFields(benchmark::State& state) {
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    for (auto _ : state) {
        state.PauseTiming();
        TempFile temp;
        auto store = SqliteDocumentStore::open(loop, temp.file);
        fill(loop, *store);
        state.ResumeTiming();
        benchmark::DoNotOptimize(runtime::runBlocking(loop, store->query(userEntries())));
    }
}

void BM_QueryUserEntries(benchmark::State& state) {
    TempFile temp;
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    auto store = SqliteDocumentStore::open(loop, temp.file);
    runtime::runBlocking(loop, store->query(userEntries()));
    fill(loop, *store);
    const Query query = userEntries();
    std::size_t found = 0;
    for (auto _ : state) {
        QuerySnapshot result = runtime::runBlocking(loop, store->query(query));
        found = result.documents.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["results"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK(BM_WriteEntriesToFile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteEntriesInMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstQueryIndexesItsFields)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryUserEntries)->Unit(benchmark::kMillisecond);
