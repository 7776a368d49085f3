// Building the app store and streaming a large journal through the entry manager's listener:
// 10,000 entries with one-kilobyte transcripts, read from a document store file.
//
// Reported per iteration: the time from starting the entry listener (the query) to the manager's
// list holding every entry ("query_to_list_ms", also the benchmark's own time), the time to build
// the store ("build_store_ms") and the peak resident memory of the process so far
// ("peak_rss_MB", from getrusage). Goals: at most 30 ms and 40 MB.
//
// The file is written by a child process, so the writing leaves no trace in this process's
// memory figures. It is then streamed once, also in a child, as the app streams the journal at
// every start: the store indexes the fields of a query the first time it sees them and keeps the
// index on file, so a journal the app has opened before is indexed already. What that very first
// stream costs is measured on its own ("BM_FirstStreamIndexesTheQueriedFields").

#include "bench/FiveYears.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/JournalEntry.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/json/Codec.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/settings/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace tovrenna;
namespace cloud = platform::cloud;
namespace runtime = platform::runtime;

constexpr int entryCount = 10'000;
const std::string author = "bench-user";

JournalEntry benchEntry(int i, std::string id, std::mt19937& random) {
    const auto start = std::chrono::system_clock::time_point{std::chrono::seconds{1'700'000'000}};
    JournalEntry entry = JournalEntry::newEntry(false, std::nullopt, runtime::SystemClock{}, "1.4.2");
    entry.journalEntryID = std::move(id);
    entry.userFK = author;
    entry.firstName = "Ann";
    entry.lastName = "Lee";
    entry.email = "ann@example.com";
    entry.isDeleted = false;
    entry.transcription = bench::kilobyteTranscript(random);
    entry.createdAt = start + std::chrono::minutes(i);
    entry.emotions = "Calm, Hopeful";
    entry.places = "Work, Family";
    entry.topics = std::vector<std::string>{"Work", "Family"};
    entry.emojis = "\U0001F600\U0001F60C";
    entry.sentimentScore = "0.4";
    entry.magnitudeScore = "1.2";
    entry.duration = "01:05";
    return entry;
}

runtime::Task<void> writeJournal(std::shared_ptr<cloud::SqliteDocumentStore> store) {
    std::mt19937 random(42);
    for (int i = 0; i < entryCount; ++i) {
        JournalEntry entry = benchEntry(i, store->newDocumentId(), random);
        co_await store->set(std::string(JournalEntry::collection), entry.journalEntryID,
                            platform::json::encodeObject(entry), cloud::Write::replace);
    }
}

// The benchmark's scratch folder, removed when the program ends.
struct ScratchFolder {
    fs::path path = fs::temp_directory_path() / ("tovrenna-bench-" + std::to_string(::getpid()));
    ScratchFolder() { fs::create_directories(path); }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

double peakResidentMB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct StreamTimes {
    double buildStoreMs = 0;
    std::chrono::steady_clock::duration queryToList{};
};

// Builds the app store on the journal `file` and streams the author's entries into its entry
// manager; throws unless the manager's list ends up holding every entry.
StreamTimes streamJournal(const fs::path& file) {
    runtime::MainLoop loop(std::make_shared<runtime::SystemClock>(), 1);
    AppServices services;
    services.loop = &loop;
    services.settings = platform::settings::SettingsStore::inMemory();
    services.documents = cloud::SqliteDocumentStore::open(loop, file);

    StreamTimes times;
    const auto buildStart = std::chrono::steady_clock::now();
    auto store = AppStore::create(services);
    User user;
    user.userID = author;
    user.key = "bench-key";
    store->currentUser.set(user);
    times.buildStoreMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - buildStart).count();

    auto manager = store->journalEntryManager();
    const auto start = std::chrono::steady_clock::now();
    manager->listenToEntries(author);
    loop.runUntilIdle();
    times.queryToList = std::chrono::steady_clock::now() - start;
    if (manager->allEntries.value().size() != static_cast<std::size_t>(entryCount))
        throw std::runtime_error("the list did not receive every entry");
    manager->stopListening();
    return times;
}

// Runs `work` in a child process, so that it leaves no trace in this process's memory figures.
template <class Work>
void inChild(Work work, const char* what) {
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int status = 0;
        try {
            work();
        } catch (...) {
            status = 1;
        }
        std::_Exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(std::string(what) + " failed");
}

const ScratchFolder& scratch() {
    static const ScratchFolder folder;
    return folder;
}

// The journal as written, before anything has queried it.
fs::path writtenJournal() {
    static const fs::path file = [] {
        fs::path path = scratch().path / "written.sqlite";
        inChild(
            [&] {
                runtime::MainLoop loop(std::make_shared<runtime::SystemClock>(), 1);
                auto store = cloud::SqliteDocumentStore::open(loop, path);
                runtime::runBlocking(loop, writeJournal(store));
            },
            "writing the journal");
        return path;
    }();
    return file;
}

// The journal as the app leaves it after a start: streamed once.
fs::path preparedJournal() {
    static const fs::path file = [] {
        fs::path path = scratch().path / "documents.sqlite";
        fs::copy_file(writtenJournal(), path);
        inChild([&] { streamJournal(path); }, "streaming the journal");
        return path;
    }();
    return file;
}

void BM_StreamEntriesIntoTheManager(benchmark::State& state) {
    const fs::path file = preparedJournal();
    double buildMs = 0;
    for (auto _ : state) {
        StreamTimes times;
        try {
            times = streamJournal(file);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        buildMs = times.buildStoreMs;
        state.SetIterationTime(std::chrono::duration<double>(times.queryToList).count());
        state.counters["query_to_list_ms"] = std::chrono::duration<double, std::milli>(times.queryToList).count();
    }
    state.counters["build_store_ms"] = buildMs;
    state.counters["peak_rss_MB"] = peakResidentMB();
}

// The first stream of a journal nobody has queried yet, which also indexes the queried fields of
// all 10,000 documents. Each iteration starts from a fresh copy of the written file.
void BM_FirstStreamIndexesTheQueriedFields(benchmark::State& state) {
    const fs::path written = writtenJournal();
    const fs::path file = scratch().path / "first-stream.sqlite";
    for (auto _ : state) {
        fs::copy_file(written, file, fs::copy_options::overwrite_existing);
        try {
            StreamTimes times = streamJournal(file);
            state.SetIterationTime(std::chrono::duration<double>(times.queryToList).count());
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
}

BENCHMARK(BM_StreamEntriesIntoTheManager)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstStreamIndexesTheQueriedFields)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Decoding one read-only snapshot of 10,000 entry documents into a list, as the entry listener
// does when its store hands over snapshots rather than stored documents (a wrapped store): each
// record copies what it keeps.
void BM_DecodeEntrySnapshot(benchmark::State& state) {
    std::mt19937 random(42);
    cloud::QuerySnapshot snapshot;
    for (int i = 0; i < entryCount; ++i) {
        JournalEntry entry = benchEntry(i, "entry-" + std::to_string(i), random);
        snapshot.documents.push_back({entry.journalEntryID, platform::json::encodeObject(entry)});
    }
    for (auto _ : state) {
        auto entries = decodeDocuments<JournalEntry>(snapshot);
        benchmark::DoNotOptimize(entries.data());
    }
}

BENCHMARK(BM_DecodeEntrySnapshot)->Unit(benchmark::kMillisecond);

}  // namespace
