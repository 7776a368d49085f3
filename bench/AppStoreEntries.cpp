// Building the app store and streaming a large journal through the entry manager's listener:
// 10,000 entries with one-kilobyte transcripts, read from a document store file.
//
// Reported per iteration: the time from starting the entry listener (the query) to the manager's
// list holding every entry ("query_to_list_ms", also the benchmark's own time), the time to build
// the store ("build_store_ms") and the peak resident memory of the process so far
// ("peak_rss_MB", from getrusage). Goals: at most 30 ms and 40 MB.
//
// The file is written by a child process, so the writing leaves no trace in this process's
// memory figures.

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

std::string transcript(std::mt19937& random) {
    static const char* words[] = {"walked", "the", "dog", "felt", "calm", "after", "work", "today", "talked",
                                  "with", "my", "sister", "about", "plans", "tired", "but", "hopeful"};
    std::string text;
    while (text.size() < 1024) {
        text += words[random() % std::size(words)];
        text += ' ';
    }
    text.resize(1024);
    return text;
}

JournalEntry benchEntry(int i, std::string id, std::mt19937& random) {
    const auto start = std::chrono::system_clock::time_point{std::chrono::seconds{1'700'000'000}};
    JournalEntry entry = JournalEntry::newEntry(false, std::nullopt, runtime::SystemClock{}, "1.4.2");
    entry.journalEntryID = std::move(id);
    entry.userFK = author;
    entry.firstName = "Ann";
    entry.lastName = "Lee";
    entry.email = "ann@example.com";
    entry.isDeleted = false;
    entry.transcription = transcript(random);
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

// Writes the journal file in a child process; returns its path.
fs::path preparedJournal() {
    static const ScratchFolder folder;
    static const fs::path file = [] {
        fs::path path = folder.path / "documents.sqlite";
        pid_t child = ::fork();
        if (child < 0) throw std::runtime_error("fork failed");
        if (child == 0) {
            int status = 0;
            try {
                runtime::MainLoop loop(std::make_shared<runtime::SystemClock>(), 1);
                auto store = cloud::SqliteDocumentStore::open(loop, path);
                runtime::runBlocking(loop, writeJournal(store));
            } catch (...) {
                status = 1;
            }
            std::_Exit(status);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("writing the journal failed");
        return path;
    }();
    return file;
}

double peakResidentMB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_StreamEntriesIntoTheManager(benchmark::State& state) {
    const fs::path file = preparedJournal();
    double buildMs = 0;
    for (auto _ : state) {
        runtime::MainLoop loop(std::make_shared<runtime::SystemClock>(), 1);
        AppServices services;
        services.loop = &loop;
        services.settings = platform::settings::SettingsStore::inMemory();
        services.documents = cloud::SqliteDocumentStore::open(loop, file);

        const auto buildStart = std::chrono::steady_clock::now();
        auto store = AppStore::create(services);
        User user;
        user.userID = author;
        user.key = "bench-key";
        store->currentUser.set(user);
        buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - buildStart).count();

        auto manager = store->journalEntryManager();
        const auto start = std::chrono::steady_clock::now();
        manager->listenToEntries(author);
        loop.runUntilIdle();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (manager->allEntries.value().size() != static_cast<std::size_t>(entryCount)) {
            state.SkipWithError("the list did not receive every entry");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        state.counters["query_to_list_ms"] = std::chrono::duration<double, std::milli>(elapsed).count();
        manager->stopListening();
    }
    state.counters["build_store_ms"] = buildMs;
    state.counters["peak_rss_MB"] = peakResidentMB();
}

BENCHMARK(BM_StreamEntriesIntoTheManager)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The manager's own share of the stream: decoding one snapshot of 10,000 entry documents into the
// list, as the listener hands it over (read-only, so each document is copied into the decoder).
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
