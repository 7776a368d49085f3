// Resident memory of the real `tovrenna` with a signed-in user's journal loaded, beside the same
// app with the same user and an empty journal.
//
// The data folder is prepared with the app's own stores: an account that stays signed in, its
// "Users" document, the profile remembered in the settings, and 10,000 varied entries
// (bench/Journal.h, 5 % deleted) written through the document store and indexed as after a
// first start, with the audio of each recording on the device. Each measurement spawns tovrenna on a fresh copy of the folder, gets the first
// screen the browser's way (token, redirect, page), which starts the signed-in session (the
// user's profile, the entry list, the audio cache's read), and waits until the process has used
// no CPU for 300 ms. VmRSS and VmHWM are then read from /proc/PID/status, with VmRSS split into
// its anonymous and file-backed pages. The time is from spawn to that quiet point.
//
//     build/bench/bench_AppMemory
//     TOVRENNA_BENCH_SMAPS=/tmp/smaps- build/bench/bench_AppMemory   # also keeps /proc/PID/smaps
//                                                                    # at the quiet point, per count
// Goal: VmRSS within 40 MB with 10,000 entries loaded.

#include "bench/Journal.h"
#include "bench/ChildProcess.h"
#include "bench/Statistics.h"

#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/User.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/settings/SettingsStore.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace cloud = platform::cloud;
namespace runtime = platform::runtime;
using Clock = std::chrono::steady_clock;

// A signed-in data folder with `count` entries of the user's, written in a child process so that
// nothing of it stays in this one.
fs::path preparedFolder(int count) {
    static std::map<int, fs::path> folders;
    if (auto found = folders.find(count); found != folders.end()) return found->second;
    const fs::path data = bench::detail::scratch().path / ("app-" + std::to_string(count));
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int status = 0;
        try {
            fs::create_directories(data);
            runtime::MainLoop loop{std::make_shared<runtime::SystemClock>()};
            tovrenna::AppServices services;
            services.loop = &loop;
            services.settings = platform::settings::SettingsStore::open(data / "settings.sqlite");
            auto documents = cloud::SqliteDocumentStore::open(loop, data / "documents.sqlite");
            services.documents = documents;
            services.notifications = std::make_shared<platform::observe::NotificationCenter>();
            auto auth = cloud::LocalAuthentication::open(data / "accounts.sqlite", loop.sharedClock());
            services.auth = auth;
            const cloud::Account account =
                runtime::runBlocking(loop, auth->createAccount("ann.lee@example.com", "bench-memory-password"));
            tovrenna::User user = tovrenna::User::make(account.uid, *documents);
            user.firstName = "Ann";
            user.lastName = "Lee";
            user.email = "ann.lee@example.com";
            runtime::runBlocking(loop, tovrenna::update(*documents, user, cloud::Write::replace));
            auto store = tovrenna::AppStore::create(services);
            store->currentUser.set(user);
            services.settings->synchronize();
            // Years of use leave each recording's audio on the device; the audio cache finds it
            // there (it only looks whether the file exists) and has nothing to fetch.
            fs::create_directories(data / "documents");
            for (tovrenna::JournalEntry& entry : bench::variedJournal(count)) {
                entry.userFK = user.userID;
                if (!entry.isNotes && entry.isDeleted != true && entry.isAudioUpload == true)
                    std::ofstream(data / "documents" / (entry.journalEntryID + ".wav"));
                runtime::runBlocking(loop, tovrenna::update(*documents, std::move(entry), cloud::Write::replace));
            }
            runtime::runBlocking(loop, documents->query(cloud::Query{"JournalEntries"}
                                                            .whereEqual("User_FK", user.userID)
                                                            .whereEqual("IsDeleted", false)));
            loop.runUntilIdle();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "preparing the data folder failed: %s\n", e.what());
            status = 1;
        }
        std::_Exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("preparing the data folder failed");
    return folders.emplace(count, data).first->second;
}

using bench::readAddress;
using bench::statusField;

// User and system CPU time of the process so far, in clock ticks.
long long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return utime + stime;
}

void appWithJournal(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    fs::path prepared;
    try {
        prepared = preparedFolder(count);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    long rss = 0, hwm = 0, anon = 0, file = 0;
    for (auto _ : state) {
        const fs::path data = prepared.string() + "-run";
        fs::remove_all(data);
        fs::copy(prepared, data, fs::copy_options::recursive);
        std::vector<std::string> args = {TOVRENNA_EXECUTABLE, "--data", data.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const auto start = Clock::now();
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string error;
        if (spawned != 0) error = "cannot start tovrenna";
        try {
            if (error.empty()) {
                const std::string address = readAddress(fds[0]);
                const auto hostEnd = address.find('/', 7);
                const std::string host = address.substr(7, hostEnd - 7);
                httplib::Client client("127.0.0.1", std::stoi(host.substr(host.find(':') + 1)));
                auto redirect = client.Get(address.substr(hostEnd));
                if (!redirect || redirect->status != 303) throw std::runtime_error("the token was not traded for a cookie");
                std::string cookie = redirect->get_header_value("Set-Cookie");
                cookie = cookie.substr(0, cookie.find(';'));
                auto page = client.Get(redirect->get_header_value("Location"), {{"Cookie", cookie}});
                if (!page || page->status != 200) throw std::runtime_error("no page after the redirect");
                // Quiet: no CPU used over six looks 50 ms apart.
                long long last = cpuTicks(pid);
                int quiet = 0;
                for (auto waited = Clock::now(); quiet < 6 && Clock::now() - waited < std::chrono::seconds(20);) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    const long long now = cpuTicks(pid);
                    quiet = now == last ? quiet + 1 : 0;
                    last = now;
                }
                state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
                rss = statusField(pid, "VmRSS");
                hwm = statusField(pid, "VmHWM");
                anon = statusField(pid, "RssAnon");
                file = statusField(pid, "RssFile");
                if (const char* dump = std::getenv("TOVRENNA_BENCH_SMAPS"))
                    std::ofstream(dump + std::to_string(count))
                        << std::ifstream("/proc/" + std::to_string(pid) + "/smaps").rdbuf();
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (spawned == 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        close(fds[0]);
        fs::remove_all(data);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["entries"] = count;
    state.counters["VmRSS_MB"] = static_cast<double>(rss) / 1024.0;
    state.counters["VmHWM_MB"] = static_cast<double>(hwm) / 1024.0;
    state.counters["RssAnon_MB"] = static_cast<double>(anon) / 1024.0;
    state.counters["RssFile_MB"] = static_cast<double>(file) / 1024.0;
}

}  // namespace

BENCHMARK(appWithJournal)
    ->Name("AppWithJournal")
    ->Arg(0)
    ->Arg(10'000)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::minMedianMax);
