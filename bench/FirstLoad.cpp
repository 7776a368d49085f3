// The first load of one user's journal into the entry manager in a fresh process, at 1,000 /
// 10,000 / 100,000 varied entries (bench/Journal.h), beside the plain-SQLite peer loading the same
// entries from its table in the same file into the same records.
//
// Each measurement starts the small program of bench/peer/FirstLoad.cpp, which opens the store,
// makes the entry manager, listens to the user's entries and runs the loop until the list holds
// them. The time reported is from the start of its main() to the full list (the file's pages come
// from the system's cache, as on any start after the first); "listen_to_list_ms" is the part from
// the listen on, and "process_ms" the whole run from spawn to exit, dynamic loading included.
// Goal: within 20 ms at 10,000 entries.
//
//     build/bench/bench_FirstLoad

#include "bench/Journal.h"
#include "bench/Statistics.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

struct Run {
    std::size_t entries = 0;
    double totalMs = 0, listenMs = 0, processMs = 0;
};

Run runOnce(const char* mode, const bench::JournalFile& journal) {
    std::vector<std::string> args = {TOVRENNA_FIRST_LOAD, mode, journal.file.string(), std::string(bench::journalUser)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start the first-load program");
    }
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Run run;
    run.processMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the first-load program failed");
    std::istringstream in(out);
    long long total = 0, listen = 0;
    if (!(in >> run.entries >> total >> listen)) throw std::runtime_error("the first-load program printed " + out);
    run.totalMs = static_cast<double>(total) / 1000.0;
    run.listenMs = static_cast<double>(listen) / 1000.0;
    return run;
}

void firstLoad(benchmark::State& state, const char* mode) {
    const auto& journal = bench::journal(static_cast<int>(state.range(0)));
    Run run;
    double listenSum = 0, processSum = 0;
    for (auto _ : state) {
        try {
            run = runOnce(mode, journal);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        if (run.entries != journal.shown) {
            state.SkipWithError("the list did not receive the user's entries");
            return;
        }
        state.SetIterationTime(run.totalMs / 1000.0);
        listenSum += run.listenMs;
        processSum += run.processMs;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["entries"] = static_cast<double>(run.entries);
    state.counters["listen_to_list_ms"] = listenSum / iterations;
    state.counters["process_ms"] = processSum / iterations;
}

void Store(benchmark::State& state) { firstLoad(state, "store"); }
void Peer(benchmark::State& state) { firstLoad(state, "peer"); }

const bool registered = [] {
    for (int count : {1'000, 10'000, 100'000}) {
        const int iterations = count >= 100'000 ? 3 : 10;
        for (auto [name, run] : {std::pair{"FirstLoadStore", &Store}, std::pair{"FirstLoadPeer", &Peer}})
            benchmark::RegisterBenchmark(name, run)
                ->Arg(count)
                ->UseManualTime()
                ->Iterations(iterations)
                ->Repetitions(5)
                ->Unit(benchmark::kMillisecond)
                ->Apply(bench::minMedianMax);
    }
    return true;
}();

}  // namespace
