/*
 * Checks a settings store by writing values, closing it and opening a new one on the same file, so
 * that what is read back comes from disk and not from memory. Tests that need no file use an
 * in-memory store instead. File tests declare their TempFolder before their stores, and C++
 * destroys locals in reverse order, so the stores close before the folder is deleted. Damaged rows
 * and foreign tables are planted through SQLite directly, because the store's own calls write
 * well-formed rows.
 */
#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

namespace platform::settings {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// A fresh folder for one test's settings files, removed afterwards.
class TempFolder {
public:
    // mkdtemp replaces the six X characters in place and creates the folder, so it needs the
    // string's own writable buffer, and the path may be copied to path_ only afterwards. If it
    // throws, the destructor does not run, and there is no folder to remove.
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrenna-settings-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    // Only joins the path and creates nothing, so a test can name a file that does not exist yet.
    std::filesystem::path file(const char* name = "settings.sqlite") const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes a row behind the store's back, as a damaged or newer file would hold it.
void writeRawRow(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    // SQLite allocates the message, so it must be released with sqlite3_free, which accepts the
    // null left by a successful call.
    sqlite3_free(error);
    sqlite3_close(db);
}

// The cast is needed because a clock's tick may be coarser than a nanosecond, and such a narrowing
// is not implicit.
Date dateAt(std::chrono::nanoseconds sinceEpoch) {
    return Date{std::chrono::duration_cast<Date::duration>(sinceEpoch)};
}

TEST(SettingsStore, ReadsBackEveryTypeExactlyAsWrittenBeforeAndAfterReopen) {
    struct Case {
        const char* key;
        SettingValue value;
    };
    // The keys must be distinct, since the last check compares the number of stored keys with the
    // number of cases. Strings with an embedded NUL are built with an explicit length, as the
    // constructor would otherwise stop at the NUL. The second date lies one day and one nanosecond
    // before 1970, so it covers a negative count with a fraction of a second.
    const Case cases[] = {
        {"bool true", true},
        {"bool false", false},
        {"int zero", std::int64_t{0}},
        {"int max", std::numeric_limits<std::int64_t>::max()},
        {"int min", std::numeric_limits<std::int64_t>::min()},
        {"double whole", 1.0},  // must not come back as an integer
        {"double fraction", 0.1 + 0.2},
        {"double tiny", std::numeric_limits<double>::denorm_min()},
        {"double infinity", -std::numeric_limits<double>::infinity()},
        {"string empty", std::string()},
        {"string unicode", std::string("Grüße 😀 \t\n")},
        {"string with NUL", std::string("a\0b", 3)},
        {"data empty", Data{}},
        {"data bytes", Data{0x00, 0xff, 0x7b, 0x5d}},
        {"date nanoseconds", dateAt(1'700'000'000'123'456'789ns)},
        {"date before 1970", dateAt(-86'400'000'000'001ns)},
        {"list empty", Strings{}},
        {"list ordered", Strings{"b", "", "a", std::string("x\0y", 3), "ünï"}},
        {"key with 'quotes'); DROP TABLE settings; --", std::string("still here")},
        {"", std::string("empty key")},
    };
    TempFolder folder;
    {
        auto store = SettingsStore::open(folder.file());
        // Everything is written before anything is read, so a key that overwrote another one would
        // show up as a wrong value.
        for (const Case& c : cases) store->set(c.key, c.value);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(store->object(c.key), c.value);
        }
    }
    auto reopened = SettingsStore::open(folder.file());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto read = reopened->object(c.key);
        ASSERT_TRUE(read.has_value());
        // Comparing the index first makes a changed type, such as 1.0 returning as an integer,
        // fail with its own message instead of as a mere difference in value.
        EXPECT_EQ(read->index(), c.value.index());
        EXPECT_EQ(*read, c.value);
    }
    EXPECT_EQ(reopened->keys().size(), std::size(cases));
}

// NaN differs from itself, so it cannot join the table of cases above, which compares with ==.
// Each temporary store is destroyed at the end of its statement, so the value is read by a newly
// opened store.
TEST(SettingsStore, NaNSurvivesAReopen) {
    TempFolder folder;
    SettingsStore::open(folder.file())->set("nan", std::numeric_limits<double>::quiet_NaN());
    auto value = SettingsStore::open(folder.file())->get<double>("nan");
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(std::isnan(*value));
}

// Typed reads do not convert, not even where the content would allow it: integer 1 is neither true
// nor 1.0, text that looks like a date is not a date, and the bytes of "[]" are not an empty list.
TEST(SettingsStore, AValueOfAnotherTypeReadsAsAbsent) {
    auto store = SettingsStore::inMemory();
    store->set("int", std::int64_t{1});
    store->set("bool", true);
    store->set("double", 1.0);
    store->set("text", std::string("2024-01-01T00:00:00Z"));
    store->set("data", Data{'[', ']'});

    EXPECT_EQ(store->get<bool>("int"), std::nullopt);
    EXPECT_EQ(store->get<double>("int"), std::nullopt);
    EXPECT_EQ(store->get<std::int64_t>("bool"), std::nullopt);
    EXPECT_EQ(store->get<std::int64_t>("double"), std::nullopt);
    EXPECT_EQ(store->date("text"), std::nullopt);
    EXPECT_EQ(store->stringArray("data"), std::nullopt);
    EXPECT_EQ(store->string("data"), std::nullopt);

    // The scalar readers fall back to zero, and the key itself is still there.
    EXPECT_FALSE(store->boolValue("int"));
    EXPECT_EQ(store->integer("double"), 0);
    EXPECT_EQ(store->doubleValue("int"), 0.0);
    EXPECT_TRUE(store->contains("int"));
}

TEST(SettingsStore, ALiteralStringIsStoredAsText) {
    // A character pointer must not quietly become a bool.
    auto store = SettingsStore::inMemory();
    store->set("k", "text");
    EXPECT_EQ(store->string("k"), "text");
}

TEST(SettingsStore, SetReplacesAValueOfAnyType) {
    TempFolder folder;
    {
        auto store = SettingsStore::open(folder.file());
        store->set("k", std::int64_t{5});
        store->set("k", Strings{"a"});
        // The key now holds a list, so the integer reader falls back to 0; the old 5 must not show
        // through.
        EXPECT_EQ(store->integer("k"), 0);
        EXPECT_EQ(store->stringArray("k"), Strings{"a"});
    }
    EXPECT_EQ(SettingsStore::open(folder.file())->object("k"), SettingValue{Strings{"a"}});
}

TEST(SettingsStore, RemoveForgetsTheKeyForGood) {
    TempFolder folder;
    {
        auto store = SettingsStore::open(folder.file());
        store->set("gone", true);
        store->set("kept", true);
        store->remove("gone");
        // Removing a key that was never set is allowed and must leave the other keys alone.
        store->remove("never there");
        EXPECT_FALSE(store->contains("gone"));
        EXPECT_EQ(store->object("gone"), std::nullopt);
        EXPECT_EQ(store->keys(), Strings{"kept"});
    }
    auto reopened = SettingsStore::open(folder.file());
    EXPECT_FALSE(reopened->contains("gone"));
    EXPECT_EQ(reopened->keys(), Strings{"kept"});
}

// Two stores on one file must merge their writes rather than each saving its own full picture. The
// first store has not been asked for "b" when it writes "c", and "b" must still be there for the
// third store.
TEST(SettingsStore, ASecondStoreOnTheSameFileSeesWritesOnceOpened) {
    TempFolder folder;
    auto first = SettingsStore::open(folder.file());
    first->set("a", std::int64_t{1});

    auto second = SettingsStore::open(folder.file());
    EXPECT_EQ(second->integer("a"), 1);
    // Both stay open and write; neither write is lost.
    second->set("b", std::int64_t{2});
    first->set("c", std::int64_t{3});
    // Called before the third store opens, while the first two are still open, so the check does
    // not rely on their destructors.
    first->synchronize();

    auto third = SettingsStore::open(folder.file());
    EXPECT_EQ(third->keys(), (Strings{"a", "b", "c"}));
}

TEST(SettingsStore, AnUnreadableRowReadsAsAbsentAndCanBeOverwritten) {
    TempFolder folder;
    // This also creates the settings table that the raw INSERT below relies on; the temporary
    // store is closed again before the rows are added.
    SettingsStore::open(folder.file())->set("good", std::int64_t{7});
    writeRawRow(folder.file(),
                "INSERT INTO settings (key, tag, value) VALUES "
                "('unknown tag', 'colour', 'red'),"
                "('bool out of range', 'bool', 7),"
                "('int as text', 'int', 'seven'),"
                "('double as text', 'double', '1.5'),"
                "('date as text', 'date', '2024-01-01'),"
                "('data as text', 'data', 'abc'),"
                "('string as blob', 'string', x'6869'),"
                "('list too short', 'strings', x'0100'),"
                "('list overlong count', 'strings', x'ffffffff'),"
                "('list length past end', 'strings', x'0100000009000000616263'),"
                "('list trailing bytes', 'strings', x'0000000000')");
    // Must list the same keys as the INSERT above. A key missing here would still be caught by the
    // later check that "good" is the sole readable key.
    const char* damaged[] = {"unknown tag",         "bool out of range",    "int as text",
                             "double as text",      "date as text",         "data as text",
                             "string as blob",      "list too short",       "list overlong count",
                             "list length past end", "list trailing bytes"};

    // Opening must succeed despite the damaged rows: one bad row costs its own key, not the whole
    // file.
    auto store = SettingsStore::open(folder.file());
    for (const char* key : damaged) {
        SCOPED_TRACE(key);
        EXPECT_EQ(store->object(key), std::nullopt);
        EXPECT_FALSE(store->contains(key));
    }
    EXPECT_EQ(store->keys(), Strings{"good"});

    // The unreadable row already occupies this key, so the write has to replace it rather than
    // insert a second one.
    store->set("unknown tag", true);
    EXPECT_TRUE(SettingsStore::open(folder.file())->boolValue("unknown tag"));

    // An unreadable row is still a row: removing its key deletes it.
    store->remove("int as text");
    // The store reports an unreadable row and a missing row alike as absent, so only a direct
    // query can show that the row was really deleted.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(folder.file().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM settings WHERE key = 'int as text'", -1, &count, nullptr),
              SQLITE_OK);
    // An aggregate without GROUP BY yields one row even when nothing matches, so a row is expected
    // here and the count inside it is 0.
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 0);
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(count);
    sqlite3_close(db);
}

TEST(SettingsStore, AnUnusableFileIsAClearError) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("a folder"));
    // The text matters, because an empty file would count as a new one and open normally. The
    // temporary stream closes at the end of the statement, which puts the text on disk before the
    // store looks at it.
    std::ofstream(folder.file("not a database")) << "this is plain text, not a settings file, honestly";
    writeRawRow(folder.file("other shape"), "CREATE TABLE settings (name TEXT)");

    // The last name fails for a different reason: its parent folder does not exist, so no file can
    // be created there.
    for (const char* name : {"a folder", "not a database", "other shape", "missing/settings.sqlite"}) {
        SCOPED_TRACE(name);
        try {
            SettingsStore::open(folder.file(name));
            // Reached only if open returned. ADD_FAILURE records the failure without throwing, so
            // the remaining names are still tried.
            ADD_FAILURE() << "opened an unusable file";
        } catch (const SettingsError& error) {
            EXPECT_NE(std::string(error.what()).find(folder.file(name).string()), std::string::npos)
                << error.what();
        }
    }
}

// A new file (missing, or left empty by a start cut short) has nothing to read: it exists once
// open returns, the store reads as empty at once while the file is set up off the caller's thread,
// and a write made straight away is kept.
TEST(SettingsStore, ANewOrEmptyFileIsUsableAtOnceAndKeepsTheFirstWrite) {
    TempFolder folder;
    // Opening the stream for writing is what creates the file; nothing is put in it, so its size
    // stays zero.
    std::ofstream(folder.file("empty.sqlite")).flush();
    for (const char* name : {"missing.sqlite", "empty.sqlite"}) {
        SCOPED_TRACE(name);
        {
            auto store = SettingsStore::open(folder.file(name));
            EXPECT_TRUE(std::filesystem::exists(folder.file(name)));
            EXPECT_EQ(store->keys(), Strings{});
            // A second open while the file is being set up waits for that set-up, not another.
            auto second = SettingsStore::open(folder.file(name));
            store->set("a", std::int64_t{1});
            EXPECT_EQ(store->integer("a"), 1);
            // Leaving the scope closes both stores, so the check below reads what each of them
            // saved, not what is held in memory.
            second->set("b", std::int64_t{2});
        }
        EXPECT_EQ(SettingsStore::open(folder.file(name))->keys(), (Strings{"a", "b"}));
    }
}

// A new file that cannot be set up (its journal's name is taken by a folder) reads as empty, and
// the first write says why, naming the file, and keeps nothing.
TEST(SettingsStore, ANewFileThatCannotBeSetUpFailsItsFirstWrite) {
    TempFolder folder;
    // SQLite keeps its rollback journal beside the database under the same name plus "-journal". A
    // folder of that name stops it from creating the journal, while the database file itself can
    // still be made.
    std::filesystem::create_directory(folder.file("settings.sqlite-journal"));
    auto store = SettingsStore::open(folder.file());
    EXPECT_EQ(store->keys(), Strings{});
    try {
        store->set("a", true);
        ADD_FAILURE() << "a write to a file that was never set up succeeded";
    } catch (const SettingsError& error) {
        EXPECT_NE(std::string(error.what()).find(folder.file().string()), std::string::npos) << error.what();
    }
    // The failed value must not linger in memory, or the store would report a setting that is lost
    // on the next start.
    EXPECT_FALSE(store->contains("a"));
    // Removing a key that has no row needs no file, so it does nothing, even here.
    EXPECT_NO_THROW(store->remove("a"));
}

// Four threads write 100 keys each to one shared store, and no two threads use the same key, so
// 400 keys must remain. Listing the keys after each write mixes reads in with the writes.
TEST(SettingsStore, ConcurrentWritersLoseNothing) {
    auto store = SettingsStore::inMemory();
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        // w is captured by value because the loop changes it while the threads run; the store is
        // captured by reference and outlives them, since they are joined below.
        writers.emplace_back([&, w] {
            for (int i = 0; i < 100; ++i) {
                store->set("w" + std::to_string(w) + "-" + std::to_string(i), std::int64_t{i});
                (void)store->keys();
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(store->keys().size(), 400u);
    EXPECT_EQ(store->integer("w3-99"), 99);
}

}  // namespace
}  // namespace platform::settings
