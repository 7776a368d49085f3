/*
 * Checks how a journal entry is encoded, stored, created, compared and tied to a local audio file.
 * One fully filled entry is the common starting point: tests encode it, compare the result with a
 * fixed key list, or damage a copy and expect decoding to throw. Tests that need the document
 * store or the clock take them from the shared fixture. The file tests build their own temporary
 * folder, write small WAV files into it and read names and durations back through the entry.
 */
#include "Tovrenna/model/JournalEntry.h"

#include "AppServicesFixture.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/User.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>

namespace tovrenna::testing {
namespace {

namespace fs = std::filesystem;

// The order matters as much as the names: the encoded keys are compared with this as a vector, so
// a moved, added or lost key fails the round trip test.
const std::vector<std::string> keyOrder = {
    "Tag",          "LastName",       "Inspiration_Location", "Topics",
    "Transcription", "JournalEntryID", "Inspiration_Date",     "IsAudioUpload",
    "Inspiration_PublicFlag", "duration", "UpdatedAt",         "Emojis",
    "User_FK",      "QuestionPrompt", "SentimentScore",       "Transcription_UpdatedFlag",
    "IsAlertShown", "IsNotes",        "CreatedAt",            "Places",
    "AppVersion",   "FirstName",      "Named",                "IsDeleted",
    "Email",        "Emotions",       "MagnitudeScore"};

// Sets a value for every key in keyOrder. Absent optionals are not encoded, so a field left unset
// here would shorten the key list and break the comparison.
JournalEntry fullEntry() {
    JournalEntry e;
    e.tag = "t";
    e.lastName = "Lee";
    e.inspirationLocation = "Oslo, Norway";
    e.topics = std::vector<std::string>{"Work", "Family"};
    e.transcription = "A long walk";
    e.userFK = "u1";
    e.journalEntryID = "E1";
    e.inspirationDate = utc(2024, 3, 1, 9);
    e.isAudioUpload = true;
    e.inspirationPublicFlag = false;
    e.duration = "01:05";
    // The fraction separates the two encodings: the document form keeps it, while the JSON text
    // turns 10:00:00.250 into 10:00:00Z.
    e.updatedAt = utc(2024, 3, 1, 10) + 250ms;
    e.emojis = "😀😢";
    e.questionPrompt = "What went well?";
    e.transcriptionUpdatedFlag = false;
    e.isAlertShown = true;
    e.isNotes = false;
    e.createdAt = utc(2024, 3, 1, 9, 30) + 500ms;
    e.appVersion = "1.4.2";
    e.places = "Work, Family";
    e.named = "Ann, Bo";
    e.isDeleted = false;
    e.email = "ann@example.com";
    e.firstName = "Ann";
    e.emotions = "Calm, Glad";
    e.magnitudeScore = "0.8";
    e.sentimentScore = "-0.3";
    return e;
}

// Returns keys in the object's own iteration order, unsorted, because that order is what the
// callers check.
std::vector<std::string> keysOf(const json::Object& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object) keys.push_back(key);
    return keys;
}

class JournalEntryTest : public ::testing::Test, protected AppServicesFixture {};

TEST_F(JournalEntryTest, RoundTripsThroughTheDocumentStoreInKeyOrder) {
    const JournalEntry entry = fullEntry();
    json::Object encoded = json::encodeObject(entry);
    EXPECT_EQ(keysOf(encoded), keyOrder);
    EXPECT_EQ(*encoded.find("SentimentScore"), json::Value("-0.3"));  // scores stay text
    EXPECT_EQ(*encoded.find("CreatedAt"), json::Value(entry.createdAt));  // a timestamp, to the nanosecond

    // The write takes no separate key; the entry is found again under its journalEntryID, "E1".
    run(update(*documents, entry, cloud::Write::replace));
    auto stored = this->stored("JournalEntries", "E1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(keysOf(*stored), keyOrder);
    auto back = run(fetchAll<JournalEntry>(*documents));
    ASSERT_EQ(back.size(), 1u);
    // Compares encodings, not entries: entry equality looks at the id alone and would miss a field
    // lost in the store.
    EXPECT_EQ(json::encodeObject(back[0]), encoded);

    // Absent optionals are left out, never written as null.
    JournalEntry bare;
    bare.journalEntryID = "E2";
    bare.userFK = "u1";
    bare.createdAt = utc(2024, 3, 1);
    // Transcription and IsNotes appear although they were not set, since they are not optional.
    // These five keys are the same ones whose removal makes decoding fail.
    EXPECT_EQ(keysOf(json::encodeObject(bare)),
              (std::vector<std::string>{"Transcription", "JournalEntryID", "User_FK", "IsNotes", "CreatedAt"}));
}

TEST_F(JournalEntryTest, TheJSONFormWritesDatesInWholeSecondsUTC) {
    std::string text = json::encodeJSON(fullEntry());
    EXPECT_NE(text.find(R"("CreatedAt":"2024-03-01T09:30:00Z")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("UpdatedAt":"2024-03-01T10:00:00Z")"), std::string::npos) << text;
    // The half second of createdAt is gone after a trip through text, so 09:30:00.500 comes back
    // as 09:30:00.
    auto back = json::decodeJSON<JournalEntry>(text);
    EXPECT_EQ(back.createdAt, utc(2024, 3, 1, 9, 30));
}

TEST_F(JournalEntryTest, ADocumentMissingARequiredKeyOrHoldingAWrongTypeFailsWhole) {
    const json::Object good = json::encodeObject(fullEntry());
    struct Case {
        const char* name;
        const char* key;
        json::Value value;  // null: remove the key
    };
    // The first five cases carry a null value and so remove a required key; the rest replace a
    // value with one of the wrong type. The last shows that the document form wants a real
    // timestamp, even though the JSON text form holds dates as strings.
    for (const Case& c : {Case{"no CreatedAt", "CreatedAt", {}}, Case{"no Transcription", "Transcription", {}},
                          Case{"no JournalEntryID", "JournalEntryID", {}}, Case{"no User_FK", "User_FK", {}},
                          Case{"no IsNotes", "IsNotes", {}}, Case{"numeric score", "SentimentScore", json::Value(0.5)},
                          Case{"text flag", "IsDeleted", json::Value("false")},
                          Case{"topics of numbers", "Topics", json::Value(json::Array{1, 2})},
                          Case{"date as text", "CreatedAt", json::Value("2024-03-01T09:30:00Z")}}) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one case's damage from causing the next one's failure.
        json::Object broken = good;
        if (c.value.isNull()) {
            broken.erase(c.key);
        } else {
            broken.set(c.key, c.value);
        }
        EXPECT_THROW(json::decode<JournalEntry>(json::Value(broken)), json::DecodingError);
    }

    // An optional key that is missing or null reads as nothing, not as a new entry's default.
    json::Object partial = good;
    partial.erase("IsDeleted");
    partial.set("Tag", json::Value());
    auto entry = json::decode<JournalEntry>(json::Value(partial));
    EXPECT_EQ(entry.isDeleted, std::nullopt);
    EXPECT_EQ(entry.tag, std::nullopt);

    // Unknown keys are ignored.
    partial.set("SomethingNew", json::Value(1));
    EXPECT_NO_THROW(json::decode<JournalEntry>(json::Value(partial)));
}

TEST_F(JournalEntryTest, ANewEntryCopiesItsAuthorAndStaysOutOfLiveLists) {
    User author;
    author.userID = "u1";
    author.firstName = "Ann";
    author.lastName = "Lee";
    author.email = "ann@example.com";
    author.location = "Oslo, Norway";

    JournalEntry entry = JournalEntry::newEntry(false, author, *clock, "1.4.2");
    // This id is fixed, not generated. As equality goes by id, two entries that still carry it
    // compare equal.
    EXPECT_EQ(entry.journalEntryID, "RecodedAudioForNewEntry");
    EXPECT_EQ(entry.isDeleted, true);
    EXPECT_EQ(entry.userFK, "u1");
    EXPECT_EQ(entry.firstName, "Ann");
    EXPECT_EQ(entry.lastName, "Lee");
    EXPECT_EQ(entry.email, "ann@example.com");
    EXPECT_EQ(entry.inspirationLocation, "Oslo, Norway");
    EXPECT_EQ(entry.appVersion, "1.4.2");
    EXPECT_EQ(entry.magnitudeScore, "0");
    EXPECT_EQ(entry.sentimentScore, "0");
    // Topics start as a present but empty list, which differs from isAlertShown below, where
    // nothing is set at all.
    EXPECT_EQ(entry.topics, std::vector<std::string>{});
    EXPECT_EQ(entry.isAlertShown, std::nullopt);
    // Holds only while the fixture's clock stands still between newEntry and this second reading.
    EXPECT_EQ(entry.createdAt, clock->now());
    EXPECT_FALSE(entry.isNotes);

    // The fallbacks differ: a missing name becomes empty text, while a missing location stays
    // absent.
    author.firstName.reset();
    author.location.reset();
    JournalEntry note = JournalEntry::newEntry(true, author, *clock, std::nullopt);
    EXPECT_TRUE(note.isNotes);
    EXPECT_EQ(note.firstName, "");
    EXPECT_EQ(note.inspirationLocation, std::nullopt);
    EXPECT_EQ(note.appVersion, std::nullopt);

    JournalEntry anonymous = JournalEntry::newEntry(false, std::nullopt, *clock, std::nullopt);
    // The author's id falls back to empty text because User_FK is a required key and has no absent
    // state.
    EXPECT_EQ(anonymous.userFK, "");
    EXPECT_EQ(anonymous.email, "");
    EXPECT_EQ(anonymous.firstName, "");
    EXPECT_EQ(anonymous.lastName, "");
    EXPECT_EQ(anonymous.inspirationLocation, std::nullopt);
}

TEST_F(JournalEntryTest, EntriesAreTheSameEntryWhenTheirIdsMatch) {
    JournalEntry a = fullEntry();
    JournalEntry b = fullEntry();
    b.transcription = "something else";
    EXPECT_EQ(a, b);
    b.journalEntryID = "E2";
    EXPECT_NE(a, b);
}

TEST(JournalEntryPlaces, SplitsAtCommasTrimmingAndDroppingEmptyParts) {
    struct Case {
        std::optional<std::string> places;
        std::vector<std::string> expected;
    };
    // The first case splits into "work", " ", "family ", "" and ""; after trimming, three parts
    // are empty and drop out. The last shows that a no-break space is trimmed too, while the blank
    // inside "In transit" stays.
    for (const Case& c : {Case{"work, ,family ,,", {"work", "family"}}, Case{std::nullopt, {}}, Case{"", {}},
                          Case{" Home\n", {"Home"}}, Case{"In transit,\u00a0School", {"In transit", "School"}}}) {
        JournalEntry entry;
        entry.places = c.places;
        EXPECT_EQ(entry.placesList(), c.expected) << c.places.value_or("(none)");
    }
}

// Local files: the entry's id becomes a file name, so an id read from the cloud must not be able
// to name anything outside the documents folder.
class JournalEntryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test runs that overlap from sharing, and then deleting, one
        // folder.
        folder = fs::temp_directory_path() / ("tovrenna-entry-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // An 8-bit mono WAV at 1000 bytes a second.
    void writeWav(const std::string& name, std::uint32_t seconds) {
        std::ofstream out(folder / name, std::ios::binary);
        auto u32 = [&](std::uint32_t v) {
            // WAV numbers are little-endian, lowest byte first: 1000 is 0x3E8 and is written as E8
            // 03 00 00.
            for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
        };
        auto u16 = [&](std::uint16_t v) {
            out.put(static_cast<char>(v & 0xff));
            out.put(static_cast<char>(v >> 8));
        };
        // For 65 seconds this gives 65500 bytes, or 65.5 seconds of sound, yet the expected text
        // is 0:01:05, so a reader that rounds up would fail.
        const std::uint32_t bytes = seconds * 1000 + 500;  // plus half a second, dropped
        out.write("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8, plus the
        // samples.
        u32(36 + bytes);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(1);
        u32(1000);
        // Bytes per second must agree with the other fields: 1000 samples times one channel times
        // one byte.
        u32(1000);
        u16(1);
        u16(8);
        out.write("data", 4);
        u32(bytes);
        out << std::string(bytes, '\x80');
    }

    fs::path folder;
};

TEST_F(JournalEntryFiles, OnlyPlainIdsNameALocalAudioFile) {
    struct Case {
        std::string id;
        bool named;
    };
    // Covers both sides of the length limit: 128 characters give a name, 129 do not. Letters
    // outside ASCII, such as "é", are refused as well.
    for (const Case& c : {Case{"AbC_12-x", true}, Case{"RecodedAudioForNewEntry", true}, Case{"../escape", false},
                          Case{"a/b", false}, Case{"..", false}, Case{"", false}, Case{"id with blank", false},
                          Case{"/etc/passwd", false}, Case{std::string(129, 'a'), false},
                          Case{std::string(128, 'a'), true}, Case{"é", false}}) {
        JournalEntry entry;
        entry.journalEntryID = c.id;
        auto url = entry.localAudioURL(folder);
        EXPECT_EQ(url.has_value(), c.named) << c.id;
        if (url) {
            EXPECT_EQ(*url, folder / (c.id + ".wav"));
        }
    }

    // The id is valid and a duration is stored, so only isNotes can be the reason that both calls
    // return nothing.
    JournalEntry note;
    note.journalEntryID = "E1";
    note.isNotes = true;
    note.duration = "01:05";
    EXPECT_FALSE(note.localAudioURL(folder));
    EXPECT_FALSE(note.durationText(folder));
}

TEST_F(JournalEntryFiles, DurationTextPrefersTheStoredTextThenReadsTheAudioFile) {
    writeWav("E1.wav", 65);
    JournalEntry entry;
    entry.journalEntryID = "E1";

    // The text deliberately disagrees with the 65-second file, which proves that stored text wins.
    entry.duration = "00:42";
    EXPECT_EQ(entry.durationText(folder), "00:42");

    // Empty text counts as no text, just like an unset duration, and the file is read instead.
    entry.duration = "";
    EXPECT_EQ(entry.durationText(folder), "0:01:05");
    entry.duration.reset();
    EXPECT_EQ(entry.durationText(folder), "0:01:05");

    // 3725 seconds is 1 hour, 2 minutes and 5 seconds; minutes and seconds are padded to two
    // digits, hours are not.
    writeWav("E2.wav", 3725);
    entry.journalEntryID = "E2";
    EXPECT_EQ(entry.durationText(folder), "1:02:05");

    entry.journalEntryID = "missing";
    EXPECT_FALSE(entry.durationText(folder));

    // The temporary stream closes at the end of the statement, so the text is on disk before
    // durationText opens the file.
    std::ofstream(folder / "junk.wav") << "not audio at all";
    entry.journalEntryID = "junk";
    EXPECT_FALSE(entry.durationText(folder));

    // Starts like a real WAV but ends after four bytes, so the reader must cope with a header that
    // is cut off.
    std::ofstream(folder / "short.wav") << "RIFF";
    entry.journalEntryID = "short";
    EXPECT_FALSE(entry.durationText(folder));
}

}  // namespace
}  // namespace tovrenna::testing
