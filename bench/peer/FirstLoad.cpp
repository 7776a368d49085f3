// One first load of a user's journal in a fresh process, for bench/FirstLoad.cpp, which starts
// this program once per measurement.
//
//     bench_first_load store <documents.sqlite> <user>   the entry manager's list, as the app loads it
//     bench_first_load peer  <documents.sqlite> <user>   the plain-SQLite peer's table, decoded alike
//
// Prints "<entries> <microseconds from the start of main to the list> <microseconds from the
// listen to the list>" and exits 0; anything else is a failure, on stderr.

#include "bench/Journal.h"

#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/model/JournalEntryManager.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/json/Codec.h"
#include "platform/runtime/MainLoop.h"
#include "platform/settings/SettingsStore.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long microseconds(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

// Reports the load and ends the process at once, the list still in place: tearing it down is no
// part of the first load.
[[noreturn]] void report(std::size_t count, Clock::time_point start, Clock::time_point listened) {
    const auto end = Clock::now();
    std::printf("%zu %lld %lld\n", count, microseconds(end - start), microseconds(end - listened));
    std::fflush(stdout);
    std::_Exit(0);
}

[[noreturn]] void loadWithStore(const char* file, const std::string& user, Clock::time_point start) {
    namespace runtime = platform::runtime;
    runtime::MainLoop loop(std::make_shared<runtime::SystemClock>(), 1);
    tovrenna::AppServices services;
    services.loop = &loop;
    services.settings = platform::settings::SettingsStore::inMemory();
    services.documents = platform::cloud::SqliteDocumentStore::open(loop, file);
    auto manager = tovrenna::JournalEntryManager::create(services, [user] { return std::optional<std::string>(user); });
    const auto listened = Clock::now();
    manager->listenToEntries(user);
    while (manager->allEntries.value().empty()) loop.runUntilIdle();
    report(manager->allEntries.value().size(), start, listened);
}

[[noreturn]] void loadWithPeer(const char* file, const std::string& user, Clock::time_point start) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) throw std::runtime_error("cannot open");
    const auto listened = Clock::now();
    sqlite3_stmt* select = nullptr;
    const std::string sql =
        "SELECT data FROM " + std::string(bench::peerTable) + " WHERE user = ?1 AND deleted = 0 ORDER BY id";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_bind_text(select, 1, user.data(), static_cast<int>(user.size()), SQLITE_STATIC);
    std::vector<tovrenna::JournalEntry> entries;
    while (sqlite3_step(select) == SQLITE_ROW) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(select, 0));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(select, 0));
        try {
            entries.push_back(platform::json::decodeJSON<tovrenna::JournalEntry>(std::string_view(text, size)));
        } catch (const platform::json::DecodingError&) {
        }
    }
    report(entries.size(), start, listened);
}

}  // namespace

int main(int argc, char** argv) {
    const auto start = Clock::now();
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_first_load store|peer <documents.sqlite> <user>\n");
        return 2;
    }
    try {
        const std::string_view mode = argv[1];
        if (mode == "store") loadWithStore(argv[2], argv[3], start);
        if (mode == "peer") loadWithPeer(argv[2], argv[3], start);
        throw std::runtime_error("unknown mode");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_first_load: %s\n", e.what());
        return 1;
    }
}
