/*
 * Checks an analytics log that appends each event to a file as one line of JSON, stamped with the
 * time of a manual clock. Events are written through one or more loggers, and the file is then
 * read back line by line and parsed.
 */
#include "platform/cloud/FileAnalytics.h"

#include "platform/cloud/DocumentId.h"
#include "platform/json/Parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace platform;
using namespace platform::cloud;

namespace {

struct TempFolder {
    // The random id keeps test runs at the same time out of each other's folder.
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("analytics-test-" + generateDocumentId());
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

std::vector<std::string> linesOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(FileAnalytics, AppendsOneJsonLinePerEventEvenWhenTheNameHasLineBreaks) {
    TempFolder folder;
    auto clock = std::make_shared<runtime::ManualClock>();
    const auto file = folder.path / "analytics.log";
    {
        // The scope ends this logger before the next one opens the same file.
        auto analytics = FileAnalytics::create(file, clock);
        analytics->logEvent("press_logout");
        analytics->logEvent("recording_error: line one\nline two", json::Object{{"count", 2}});
    }
    FileAnalytics::create(file, clock)->logEvent("press_record_button");  // a later run appends

    auto lines = linesOf(file);
    // The line break inside the second name is escaped, so three events make three lines and not
    // four.
    ASSERT_EQ(lines.size(), 3u);
    json::Object second = json::parseObject(lines[1]);
    // The time is where the manual clock starts, as nothing moves it.
    EXPECT_EQ(second, (json::Object{{"time", "2023-11-14T22:13:20Z"},
                                    {"name", "recording_error: line one\nline two"},
                                    {"params", json::Object{{"count", 2}}}}));
    EXPECT_EQ(json::parseObject(lines[2]).find("name")->asString(), "press_record_button");
}

TEST(FileAnalytics, AnUnwritableLogDropsEventsWithoutFailingTheCaller) {
    TempFolder folder;
    // Nobody creates the parent folder, so the log file cannot be opened.
    auto analytics = FileAnalytics::create(folder.path / "missing-folder" / "analytics.log",
                                           std::make_shared<runtime::ManualClock>());
    EXPECT_NO_THROW(analytics->logEvent("press_logout"));
    EXPECT_NO_THROW(analytics->logEvent("press_logout"));
}
