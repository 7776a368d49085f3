// Start-up of the real `tovrenna` executable, each beside an empty program's start in the same run:
//   - FirstScreen: spawn tovrenna on a fresh temporary data folder (it picks a free port), read
//     the address with the session token it prints, GET it, follow the redirect with the cookie
//     it sets and get the page, as a browser does. Time from spawn to the page's last byte; the
//     process's VmRSS and VmHWM (kB) once the page is served.
//   - LaterScreen: the same on a data folder that an earlier start made, as every start after
//     the first finds it.
//   - Help: `tovrenna --help` until it exits; its peak resident memory (kB).
//   - EmptyProgram: a program that returns at once (the floor for any start), run the same way.
// Both run through the small launcher of bench/peer/EmptyProgram.cpp, which reports the peak
// memory of the program alone.
//
//     build/bench/bench_AppStart
// Goals: the first screen within 50 ms.

#include "bench/ChildProcess.h"
#include "bench/Statistics.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Spawned {
    pid_t pid = -1;
    int out = -1;  // the child's stdout, when piped
};

Spawned spawn(const std::vector<std::string>& args, bool pipeOut) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (pipeOut) {
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    Spawned child;
    int status = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeOut) {
        close(fds[1]);
        child.out = fds[0];
    }
    if (status != 0) throw std::runtime_error("cannot start " + args[0]);
    return child;
}

using bench::readAddress;
using bench::statusField;

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrenna-bench-start-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};


// One start through the first screen on the data folder in `data`: the seconds from spawn to the
// page's last byte; the process's VmRSS and VmHWM once the page is served. Throws on failure.
double startToFirstScreen(const TempFolder& data, long& rss, long& hwm) {
    const auto start = Clock::now();
    Spawned app = spawn({TOVRENNA_EXECUTABLE, "--data", (data.path / "data").string()}, true);
    std::string error;
    double seconds = 0;
    try {
        const std::string address = readAddress(app.out);
        // http://localhost:PORT/?token=...
        const auto hostEnd = address.find('/', 7);
        const std::string host = address.substr(7, hostEnd - 7);
        const int port = std::stoi(host.substr(host.find(':') + 1));
        httplib::Client client("127.0.0.1", port);
        auto redirect = client.Get(address.substr(hostEnd));
        if (!redirect || redirect->status != 303) throw std::runtime_error("the token was not traded for a cookie");
        std::string cookie = redirect->get_header_value("Set-Cookie");
        cookie = cookie.substr(0, cookie.find(';'));
        auto page = client.Get(redirect->get_header_value("Location"), {{"Cookie", cookie}});
        if (!page || page->status != 200 || page->body.empty()) throw std::runtime_error("no page after the redirect");
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rss = statusField(app.pid, "VmRSS");
        hwm = statusField(app.pid, "VmHWM");
    } catch (const std::exception& e) {
        error = e.what();
    }
    kill(app.pid, SIGTERM);
    waitpid(app.pid, nullptr, 0);
    close(app.out);
    if (!error.empty()) throw std::runtime_error(error);
    return seconds;
}

void firstScreen(benchmark::State& state, bool freshFolder) {
    long rss = 0, hwm = 0;
    try {
        TempFolder kept;
        // A later start finds the files that the first one made (and closed, as a quit does).
        if (!freshFolder) startToFirstScreen(kept, rss, hwm);
        for (auto _ : state) {
            TempFolder fresh;
            state.SetIterationTime(startToFirstScreen(freshFolder ? fresh : kept, rss, hwm));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    state.counters["VmRSS_kB"] = static_cast<double>(rss);
    state.counters["VmHWM_kB"] = static_cast<double>(hwm);
}

// The very first start, which creates the data folder's files.
void FirstScreen(benchmark::State& state) { firstScreen(state, true); }
BENCHMARK(FirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->Apply(bench::minMedianMax);

// Every later start: on the folder that a start before this one made.
void LaterScreen(benchmark::State& state) { firstScreen(state, false); }
BENCHMARK(LaterScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->Apply(bench::minMedianMax);

// Runs `args` through the launcher and waits; the program's peak resident memory in kB.
long runToExit(benchmark::State& state, std::vector<std::string> args) {
    args.insert(args.begin(), TOVRENNA_EMPTY_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    const auto start = Clock::now();
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(errPipe[1]);
    std::string report;
    char buffer[64];
    for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
    close(errPipe[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the program failed");
    return std::strtol(report.c_str(), nullptr, 10);
}

void Help(benchmark::State& state) {
    long peak = 0;
    for (auto _ : state) peak = runToExit(state, {TOVRENNA_EXECUTABLE, "--help"});
    state.counters["maxrss_kB"] = static_cast<double>(peak);
}
BENCHMARK(Help)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->Apply(bench::minMedianMax);

void EmptyProgram(benchmark::State& state) {
    long peak = 0;
    for (auto _ : state) peak = runToExit(state, {TOVRENNA_EMPTY_PROGRAM});  // the launcher starts it bare
    state.counters["maxrss_kB"] = static_cast<double>(peak);
}
BENCHMARK(EmptyProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->Apply(bench::minMedianMax);

}  // namespace
