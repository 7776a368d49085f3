// Prepares a data folder for the Insights tab's browser road, with the app's own stores: a
// signed-in account (current streak 3, best streak 5) whose notification question is already
// answered, the two analysis models ("Model" documents of type PHQ and GAD), and five recorded
// entries over the last three days (two today, two yesterday, one the day before), each with its
// WAV in the documents folder and its PHQ and GAD scores in "PredictionScores". Three entries
// have a positive sentiment; their places name Work and Family, the others' Health.
//
// Usage: e2e_insights_fixture <empty data folder>
// Prints "ENTRIES <count>" on success.

#include "SignedInFolder.h"
#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/model/PredictionScores.h"
#include "Tovrenna/model/User.h"
#include "platform/audio/WavWriter.h"
#include "platform/notify/LocalNotificationCenter.h"
#include "platform/notify/ScriptedAuthorizationPrompt.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"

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
using namespace tovrenna;
using namespace std::chrono_literals;

namespace {

void writeTone(const fs::path& file, double seconds, double pitch) {
    auto writer = platform::audio::WavWriter::create(file, 44100, 1);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 44100));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(3000 * std::sin(2 * std::numbers::pi * pitch * static_cast<double>(i) / 44100));
    writer.write(samples);
    writer.close();
}

struct Seed {
    const char* id;
    int daysAgo;
    int hour;
    const char* title;
    const char* sentiment;
    const char* places;
    std::vector<std::int64_t> phq;  // nine answers
    std::vector<std::int64_t> gad;  // seven answers
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_insights_fixture <data folder>\n");
        return 2;
    }
    const fs::path data = argv[1];
    try {
        fs::create_directories(data / "documents");
        runtime::MainLoop loop{std::make_shared<runtime::SystemClock>()};
        auto clock = loop.sharedClock();
        SignedInFolder folder = signedInFolder(loop, data, [&](User& user) {
            user.currentStreak = 3;
            user.bestStreak = 5;
            user.lastOpenTime = clock->now();  // opened earlier today: the streak stands
        });
        const auto& settings = folder.services.settings;
        const auto& documents = folder.documents;
        const auto& notifications = folder.services.notifications;
        const User& user = folder.user;
        // Voice analysis is on, so the chart shows without the switch-on layer.
        settings->set("VoiceAnalysisEnabled", true);
        settings->synchronize();

        const std::string phqModel = "phqModelRoad1";
        const std::string gadModel = "gadModelRoad1";
        runtime::runBlocking(loop, documents->set("Model", phqModel, {{"Type", "PHQ"}}, cloud::Write::replace));
        runtime::runBlocking(loop, documents->set("Model", gadModel, {{"Type", "GAD"}}, cloud::Write::replace));

        const std::vector<Seed> seeds{
            {"insightsRoadToday1", 0, 0, "Morning run", "0.7", "Work, Family", {1, 1, 0, 1, 0, 1, 0, 1, 0}, {2, 1, 1, 0, 1, 1, 0}},
            {"insightsRoadToday2", 0, 1, "Quiet lunch", "0.4", "Family", {0, 1, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 1, 0, 0, 1, 0}},
            {"insightsRoadYesterday1", 1, 0, "Long meeting", "-0.5", "Health", {2, 2, 1, 2, 1, 2, 1, 1, 0}, {2, 2, 2, 1, 2, 1, 1}},
            {"insightsRoadYesterday2", 1, 1, "Call with mum", "0.3", "Family", {1, 0, 1, 0, 1, 0, 1, 0, 0}, {1, 1, 0, 1, 0, 0, 1}},
            {"insightsRoadEarlier1", 2, 0, "Rainy walk", "-0.2", "Health", {3, 2, 2, 1, 2, 2, 1, 2, 1}, {3, 2, 2, 2, 1, 2, 2}},
        };
        // Entries at fixed times of their local days: a little after the start of the day (so
        // "today" stays today whatever the hour of the run) and an hour later.
        const platform::Date now = clock->now();
        const platform::Date midnight = std::chrono::floor<std::chrono::days>(now);
        for (const Seed& s : seeds) {
            JournalEntry e = JournalEntry::newEntry(false, user, *clock, "1.4.2");
            e.journalEntryID = s.id;
            e.tag = s.title;
            e.transcription = std::string("A few words about ") + s.title + ".";
            e.sentimentScore = s.sentiment;
            e.places = s.places;
            e.isDeleted = false;
            e.isAudioUpload = true;
            e.duration = "00:06";
            const platform::Date at = s.daysAgo == 0
                                          ? std::min<platform::Date>(now, midnight + std::chrono::minutes(5 + 10 * s.hour))
                                          : midnight - std::chrono::days(s.daysAgo) + std::chrono::hours(12 + s.hour);
            e.createdAt = at;
            e.updatedAt = at;
            runtime::runBlocking(loop, update(*documents, e, cloud::Write::replace));
            writeTone(data / "documents" / (std::string(s.id) + ".wav"), 6, 330 + 40 * s.hour);
            for (const auto& [model, values] : {std::pair{phqModel, s.phq}, std::pair{gadModel, s.gad}}) {
                PredictionScores scores = PredictionScores::make(model, s.id, user, *documents, at);
                scores.values = values;
                runtime::runBlocking(loop, scores.save(documents, notifications, at));
            }
        }

        // The notification question was answered at an earlier start.
        auto center = platform::notify::LocalNotificationCenter::open(
            data / "notifications.json", clock, std::make_shared<platform::notify::ScriptedAuthorizationPrompt>(true));
        center->setNotificationSettings({platform::notify::AuthorizationStatus::authorized,
                                         platform::notify::AuthorizationOptions::all()});
        loop.runUntilIdle();
        std::printf("ENTRIES %zu\n", seeds.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "e2e_insights_fixture: %s\n", e.what());
        return 1;
    }
}
