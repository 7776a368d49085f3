#pragma once
// A journal to measure with: one signed-in user's N entries, varied as years of use vary them
// (every transcript its own text, a few emotions, topics and emojis of many, dates spread over
// the years, notes and recordings, 5 % deleted), about one kilobyte each as JSON, written through
// the app's own document store into a file and then queried once, as the app leaves it after a
// start (the queried fields indexed).
//
// Beside the store's documents the same file holds the plain-SQLite peer: a table of the same
// entries as JSON text, with their user and deleted flag in columns of their own and an index on
// them, as one would write it by hand.
//
//     const bench::JournalFile& journal = bench::journal(10'000);   // written once per program
//     open journal.file ...; bench::journalUser is the author

#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/JournalEntry.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/json/Codec.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline constexpr std::string_view journalUser = "kR4vT9wQ2mZ7xB1nL5pS";
// Somebody else's entries in the same collection, so the user's query has to filter.
inline constexpr std::string_view otherUser = "aG8hJ3kD6fS0lP2oI9uY";
inline constexpr std::string_view peerTable = "peer_entries";

namespace detail {

template <std::size_t N>
std::string_view pick(std::mt19937_64& random, const std::array<std::string_view, N>& words) {
    return words[random() % N];
}

inline std::string sentence(std::mt19937_64& random) {
    static constexpr std::array<std::string_view, 24> openings = {
        "Today", "This morning", "Tonight", "After work", "At lunch", "Before bed", "On the bus", "Yesterday",
        "All week", "Since Sunday", "Earlier", "Around noon", "When I woke up", "Later on", "At the café",
        "During the meeting", "On my walk", "After the call", "In the garden", "At the gym", "On the train",
        "While cooking", "Over coffee", "At dusk"};
    static constexpr std::array<std::string_view, 24> subjects = {
        "I", "my sister", "my manager", "the kids", "my partner", "an old friend", "my neighbour", "the team",
        "my mother", "my brother", "a stranger", "the doctor", "my coach", "our dog", "my flatmate", "the teacher",
        "my grandmother", "a colleague", "my therapist", "the baker", "my cousin", "my father", "the landlord",
        "my best friend"};
    static constexpr std::array<std::string_view, 24> verbs = {
        "talked about", "worried about", "laughed at", "thought about", "wrote down", "argued over",
        "finally finished", "started", "planned", "cleaned up", "dreamed about", "remembered", "forgot",
        "looked forward to", "struggled with", "enjoyed", "celebrated", "cried over", "walked past", "fixed",
        "read about", "listened to", "cooked", "painted"};
    static constexpr std::array<std::string_view, 32> objects = {
        "the deadline", "the river path", "a long letter", "the garden", "our holiday plans", "the broken bike",
        "my new job", "the budget", "an old photo album", "the concert", "the exam results", "a job interview",
        "the birthday party", "the rainy weekend", "a difficult conversation", "the move", "the first snow",
        "a new recipe", "the football match", "the hospital visit", "my sleep", "the quiet evening",
        "the library book", "the market", "the late train", "a promise I made", "the piano lesson",
        "the overdue taxes", "a small win", "the storm", "the wedding", "my morning run"};
    static constexpr std::array<std::string_view, 24> feelings = {
        "and felt calmer", "and felt tense all afternoon", "which made me smile", "and I could not sleep",
        "and it felt like progress", "and I felt grateful", "and I was proud of myself", "and I felt lonely",
        "and it lifted my mood", "and I felt anxious again", "and I was exhausted", "which surprised me",
        "and I felt hopeful", "and I got angry", "and it was peaceful", "and I felt restless", "and it was enough",
        "and I felt heard", "and I felt stuck", "and I felt light", "and it stayed with me", "and I relaxed",
        "and I felt content", "and I felt overwhelmed"};
    std::string text(pick(random, openings));
    text += ' ';
    text += pick(random, subjects);
    text += ' ';
    text += pick(random, verbs);
    text += ' ';
    text += pick(random, objects);
    text += ' ';
    text += pick(random, feelings);
    text += random() % 4 == 0 ? "! " : ". ";
    return text;
}

inline std::string joined(std::mt19937_64& random, const auto& words, std::size_t most) {
    const std::size_t count = 1 + random() % most;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view word = words[random() % words.size()];
        if (text.find(word) != std::string::npos) continue;
        if (!text.empty()) text += ", ";
        text += word;
    }
    return text;
}

inline std::string fixedDecimal(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

inline std::string documentId(std::mt19937_64& random) {
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id(20, ' ');
    for (char& c : id) c = letters[random() % letters.size()];
    return id;
}

}  // namespace detail

// Entry `i` of a journal that started at `start`; `at` moves on by a few hours to a few days.
inline tovrenna::JournalEntry variedEntry(std::mt19937_64& random, platform::Date& at, std::string_view user) {
    static constexpr std::array<std::string_view, 20> emotions = {
        "Calm", "Joy", "Gratitude", "Sadness", "Anxiety", "Anger", "Hope", "Pride", "Loneliness", "Relief",
        "Fear", "Love", "Frustration", "Contentment", "Excitement", "Guilt", "Shame", "Surprise", "Boredom", "Awe"};
    static constexpr std::array<std::string_view, 20> topics = {
        "Work", "Family", "Friends", "Health", "Sleep", "Nature", "Money", "Love", "School", "Exercise",
        "Food", "Travel", "Home", "Music", "Pets", "Faith", "Hobbies", "Weather", "News", "Self-care"};
    static constexpr std::array<std::string_view, 16> emojis = {
        "😊", "😌", "😢", "😡", "😴", "🥰", "😰", "🙏", "🌿", "☀️", "🌧️", "💪", "🎉", "😔", "🤔", "❤️"};
    static constexpr std::array<std::string_view, 6> prompts = {
        "", "What made you smile today?", "What are you grateful for?", "What is weighing on you?",
        "Who did you connect with today?", "What would you like to let go of?"};
    static constexpr std::array<std::string_view, 4> versions = {"1.4.2", "1.5.0", "1.6.1", "2.0.0"};

    using namespace std::chrono;
    at += minutes(30 + static_cast<int>(random() % (3 * 24 * 60)));
    tovrenna::JournalEntry e;
    e.journalEntryID = detail::documentId(random);
    e.userFK = std::string(user);
    e.createdAt = at;
    e.inspirationDate = at;
    e.updatedAt = at + seconds(random() % 86'400);
    e.isNotes = random() % 5 == 0;
    e.isAudioUpload = !e.isNotes;
    e.isDeleted = random() % 20 == 0;
    e.inspirationPublicFlag = random() % 10 == 0;
    e.transcriptionUpdatedFlag = random() % 8 == 0;
    e.isAlertShown = random() % 3 == 0;
    const std::size_t length = 200 + random() % 300;
    while (e.transcription.size() < length) e.transcription += detail::sentence(random);
    e.transcription.pop_back();
    e.emotions = detail::joined(random, emotions, 4);
    std::vector<std::string> topicList;
    for (std::size_t n = 1 + random() % 3; topicList.size() < n;) {
        std::string topic(topics[random() % topics.size()]);
        if (std::find(topicList.begin(), topicList.end(), topic) == topicList.end()) topicList.push_back(topic);
    }
    std::string places;
    for (const std::string& topic : topicList) places += (places.empty() ? "" : ", ") + topic;
    e.topics = std::move(topicList);
    e.places = std::move(places);
    std::string emojiText;
    for (std::size_t n = 1 + random() % 3; n > 0; --n) emojiText += emojis[random() % emojis.size()];
    e.emojis = std::move(emojiText);
    e.sentimentScore = detail::fixedDecimal(static_cast<double>(random() % 200) / 100.0 - 1.0);
    e.magnitudeScore = detail::fixedDecimal(static_cast<double>(random() % 500) / 100.0);
    const int secondsLong = 15 + static_cast<int>(random() % 600);
    char duration[16];
    std::snprintf(duration, sizeof duration, "%02d:%02d", secondsLong / 60, secondsLong % 60);
    e.duration = e.isNotes ? "" : duration;
    e.questionPrompt = std::string(detail::pick(random, prompts));
    e.appVersion = std::string(detail::pick(random, versions));
    e.firstName = "Ann";
    e.lastName = "Lee";
    e.email = "ann.lee@example.com";
    e.named = "";
    e.tag = "";
    return e;
}

// `count` entries of the user, in the order they were written (by date; ids are random).
inline std::vector<tovrenna::JournalEntry> variedJournal(int count, std::uint64_t seed = 19) {
    std::mt19937_64 random(seed);
    platform::Date at{std::chrono::seconds{1'609'459'200}};  // 2021-01-01
    std::vector<tovrenna::JournalEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) entries.push_back(variedEntry(random, at, journalUser));
    return entries;
}

// The user's entries that the journal list shows: not deleted, in id order (the store's order).
inline std::size_t shownCount(const std::vector<tovrenna::JournalEntry>& entries) {
    std::size_t n = 0;
    for (const auto& e : entries) n += e.isDeleted != true;
    return n;
}

inline platform::cloud::Query journalQuery() {
    return platform::cloud::Query{std::string(tovrenna::JournalEntry::collection)}
        .whereEqual("User_FK", std::string(journalUser))
        .whereEqual("IsDeleted", false);
}

struct JournalFile {
    int count = 0;
    std::size_t shown = 0;           // entries the user's list holds
    std::filesystem::path folder;    // holds documents.sqlite; removed at exit
    std::filesystem::path file;      // folder / "documents.sqlite"
    double jsonBytesPerEntry = 0;
};

namespace detail {

inline void check(int rc, sqlite3* db, const char* doing) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(doing) + ": " + sqlite3_errmsg(db));
}

// The peer's table, written with plain SQLite into the store's file.
inline void writePeer(const std::filesystem::path& file, const std::vector<tovrenna::JournalEntry>& entries) {
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db, "open the peer");
    const std::string create = "CREATE TABLE " + std::string(peerTable) +
                               " (id TEXT PRIMARY KEY, user TEXT NOT NULL, deleted INTEGER NOT NULL, data TEXT NOT NULL);"
                               " CREATE INDEX peer_by_user ON " + std::string(peerTable) + " (user, deleted, id);";
    check(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), db, "create the peer");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "fill the peer");
    sqlite3_stmt* insert = nullptr;
    const std::string sql = "INSERT INTO " + std::string(peerTable) + " VALUES (?1, ?2, ?3, ?4)";
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), db, "fill the peer");
    for (const auto& e : entries) {
        const std::string json = platform::json::encodeJSON(e);
        sqlite3_bind_text(insert, 1, e.journalEntryID.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, e.userFK.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, e.isDeleted == true);
        sqlite3_bind_text(insert, 4, json.data(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db, "fill the peer");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "fill the peer");
    sqlite3_close(db);
}

inline platform::runtime::Task<void> writeDocuments(std::shared_ptr<platform::cloud::SqliteDocumentStore> store,
                                                    const std::vector<tovrenna::JournalEntry>* entries) {
    std::mt19937_64 random(7);
    platform::Date at{std::chrono::seconds{1'609'459'200}};
    std::size_t n = 0;
    for (const auto& e : *entries) {
        co_await tovrenna::update(*store, e, platform::cloud::Write::replace);
        // One entry of somebody else's for every ten of the user's.
        if (++n % 10 == 0) co_await tovrenna::update(*store, variedEntry(random, at, otherUser), platform::cloud::Write::replace);
    }
}

// Writes the journal in a child process, so that nothing of the writing stays in this one.
inline void writeJournalFile(const std::filesystem::path& file, int count) {
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int status = 0;
        try {
            const auto entries = variedJournal(count);
            {
                platform::runtime::MainLoop loop(std::make_shared<platform::runtime::SystemClock>(), 1);
                auto store = platform::cloud::SqliteDocumentStore::open(loop, file);
                platform::runtime::runBlocking(loop, writeDocuments(store, &entries));
                // The app's first start indexes the fields of its query; later starts find them so.
                platform::runtime::runBlocking(loop, store->query(journalQuery()));
                loop.runUntilIdle();
            }
            writePeer(file, entries);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "writing the journal failed: %s\n", e.what());
            status = 1;
        }
        std::_Exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("writing the journal failed");
}

// A folder of its own, in memory where the system offers one: the files are read from the page
// cache either way, and writing 100,000 entries one transaction each should not wait on a disk.
struct Scratch {
    std::filesystem::path path;
    Scratch() {
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                             : std::filesystem::temp_directory_path();
        std::string pattern = (base / "tovrenna-bench-journal-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline const Scratch& scratch() {
    static const Scratch folder;
    return folder;
}

}  // namespace detail

// The journal of `count` entries, written the first time it is asked for in this program.
inline const JournalFile& journal(int count) {
    static std::map<int, JournalFile> files;
    auto found = files.find(count);
    if (found != files.end()) return found->second;
    JournalFile j;
    j.count = count;
    j.folder = detail::scratch().path / ("journal-" + std::to_string(count));
    std::filesystem::create_directories(j.folder);
    j.file = j.folder / "documents.sqlite";
    detail::writeJournalFile(j.file, count);
    const auto entries = variedJournal(count);
    j.shown = shownCount(entries);
    std::size_t bytes = 0;
    for (const auto& e : entries) bytes += platform::json::encodeJSON(e).size();
    j.jsonBytesPerEntry = static_cast<double>(bytes) / count;
    return files.emplace(count, std::move(j)).first->second;
}

}  // namespace bench
