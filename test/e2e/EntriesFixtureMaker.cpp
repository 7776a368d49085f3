// Prepares a data folder for the Entries tab's browser road, with the app's own stores: a
// signed-in account remembered from an earlier launch and its "Users" document, and its journal
// over this month and the one before in the device's zone:
//
// - "River walk", the newest entry, a recording of 8 seconds;
// - "Shopping list", a typed note;
// - 45 spoken entries, each with a recording of 3 seconds, spread evenly from the last month's
//   first day to now; among their titles markup and script, right-to-left text, emoji and a
//   title of 10,000 characters, and two of them share one id (as a damaged store might);
// - sentiment scores, so each month has a memory.
//
// Notification permission is left undecided, so the app asks in the page at launch.
//
// Usage: e2e_entries_fixture <empty data folder>
// Prints "OLDER <abbreviated month and year>" (the older month's heading) on success.

#include "SignedInFolder.h"
#include "Tovrenna/journal/JournalEntryListSection.h"
#include "Tovrenna/model/AppDateFormat.h"
#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/model/User.h"
#include "platform/audio/WavWriter.h"
#include "platform/json/Codec.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/text/Calendar.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace cloud = platform::cloud;
namespace runtime = platform::runtime;
namespace text = platform::text;
using namespace tovrenna;

namespace {

void writeTone(const fs::path& file, double seconds, double pitch) {
    auto writer = platform::audio::WavWriter::create(file, 16000, 1);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(2500 * std::sin(2 * std::numbers::pi * pitch * static_cast<double>(i) / 16000));
    writer.write(samples);
    writer.close();
}

// Titles a person could type or a damaged sync could bring.
std::string titleOf(int i) {
    switch (i) {
        case 2: return "<b>Bold</b> <script>alert('x')</script> <img src=x onerror=alert(1)>";
        case 4: return "\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 evening thoughts";
        case 6: return "Rain walk \U0001F327\uFE0F\U0001F33F\U0001F469\u200D\U0001F469\u200D\U0001F467";
        case 8: return "Long " + std::string(9995, 'w');
        default: return "Day note " + std::to_string(i + 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_entries_fixture <data folder>\n");
        return 2;
    }
    const fs::path data = argv[1];
    try {
        fs::create_directories(data / "documents");
        runtime::MainLoop loop{std::make_shared<runtime::SystemClock>()};
        auto clock = loop.sharedClock();

        SignedInFolder folder = signedInFolder(loop, data);
        folder.services.settings->synchronize();
        const auto& documents = folder.documents;
        const User& user = folder.user;

        const text::Calendar calendar = text::Calendar::current();
        const platform::Date now = clock->now();
        const auto thisMonth = monthSpan(now, calendar);
        if (!thisMonth) throw std::runtime_error("the device's calendar has no month for now");
        const auto lastMonth = monthSpan(thisMonth->start - std::chrono::hours(1), calendar);
        if (!lastMonth) throw std::runtime_error("the device's calendar has no month before this one");

        auto stored = [&](JournalEntry entry, const std::string& documentID) {
            runtime::runBlocking(loop, documents->set(std::string(JournalEntry::collection), documentID,
                                                      platform::json::encodeObject(entry), cloud::Write::replace));
        };
        auto spoken = [&](const std::string& id, std::string title, platform::Date at, double seconds) {
            JournalEntry entry = JournalEntry::newEntry(false, user, *clock, "1.4.2");
            entry.journalEntryID = id;
            entry.tag = std::move(title);
            entry.transcription = "What I said on " + id + ".";
            entry.createdAt = at;
            entry.isDeleted = false;
            entry.isAudioUpload = true;
            entry.duration = "00:0" + std::to_string(static_cast<int>(seconds));
            writeTone(data / "documents" / (id + ".wav"), seconds, 220 + 10 * static_cast<double>(id.size()));
            return entry;
        };

        // 45 entries from the last month's first day to an hour ago, the newest first.
        const auto span = (now - std::chrono::hours(1)) - lastMonth->start;
        for (int i = 0; i < 45; ++i) {
            const platform::Date at = now - std::chrono::hours(1) - span * i / 45;
            char id[16];
            std::snprintf(id, sizeof id, "roadEntry%02d", i + 1);
            JournalEntry entry = spoken(i == 11 ? "roadEntry11" : id, titleOf(i), at, 3);
            // Scores: each month's memory is its entry numbered 5 or 35.
            entry.sentimentScore = i == 4 || i == 34 ? "0.9" : i % 3 == 0 ? "-0.4" : "0.2";
            stored(entry, i == 11 ? "roadEntry11-copy" : id);
        }
        JournalEntry recorded = spoken("roadRecorded", "River walk", now - std::chrono::minutes(10), 8);
        recorded.sentimentScore = "0.5";
        stored(recorded, recorded.journalEntryID);
        JournalEntry note = JournalEntry::newEntry(true, user, *clock, "1.4.2");
        note.journalEntryID = "roadNote";
        note.tag = "Shopping list";
        note.transcription = "Apples, bread and tea.";
        note.createdAt = now - std::chrono::minutes(30);
        note.isDeleted = false;
        stored(note, note.journalEntryID);
        loop.runUntilIdle();

        const AppDateFormatType heading{AppDateFormat::journalEntryListCalanderStyle, text::Locale::current(),
                                        calendar.timeZone(), calendar};
        std::printf("OLDER %s\n", heading.format(lastMonth->start).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "e2e_entries_fixture: %s\n", e.what());
        return 1;
    }
}
