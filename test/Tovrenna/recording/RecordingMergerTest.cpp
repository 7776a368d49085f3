#include "Tovrenna/recording/RecordingMerger.h"
#include "test/Tovrenna/recording/RecordingFixture.h"

using namespace platform;
using namespace tovrenna;
using Outcome = RecordingMergeResult::Outcome;

namespace {

struct RecordingMergerTest : recordingtest::RecordingFixture {
    std::shared_ptr<RecordingMerger> merger = RecordingMerger::create(loop, documents.path(), analytics, console);
    std::filesystem::path mainFile = documents / "RecodedAudioForNewEntry.wav";
    std::filesystem::path segment = documents / "RecodedAudioForNewEntry1.wav";

    RecordingMergeResult merge() { return runtime::runBlocking(loop, merger->mergeRestartedRecording(mainFile, segment)); }

    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(documents.path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// 10 s and 5 s become one 15 s WAV under the main name, the segment is gone and the exported
// recording stays beside it.
TEST_F(RecordingMergerTest, MergesTheSegmentIntoTheMainFile) {
    audiotest::writeTone(mainFile, 10, 44100, 440);
    audiotest::writeTone(segment, 5, 44100, 1000);

    RecordingMergeResult result = merge();
    EXPECT_EQ(result.outcome, Outcome::merged);
    EXPECT_EQ(result.mainFile, mainFile);
    EXPECT_FALSE(result.error);
    ASSERT_TRUE(result.mergedFile);
    EXPECT_EQ(*result.mergedFile, merger->mergedFileURL(clock->now()));

    auto merged = audiotest::readWav(mainFile);
    EXPECT_EQ(merged.sampleRate, 44100);
    EXPECT_EQ(merged.channels, 1);
    EXPECT_EQ(merged.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_NEAR(merged.duration(), 15.0, 0.05);
    EXPECT_NEAR(audiotest::frequencyOf(merged.samples, 44100, 0.5, 9.5), 440, 3);
    EXPECT_NEAR(audiotest::frequencyOf(merged.samples, 44100, 10.5, 14.5), 1000, 3);

    auto names = folderNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "RecodedAudioForNewEntry.wav");
    EXPECT_EQ(names[1].rfind("recording-", 0), 0u);
    EXPECT_TRUE(names[1].ends_with("-merge.m4a"));
    EXPECT_EQ(analytics->names(), std::vector<std::string>{"merged_audio_track_length_rounded_seconds: 15.0"});
    EXPECT_TRUE(printed("Recorded audio" + mainFile.string()));
}

// Nothing to merge: the segment is missing, empty or holds no frames. The main audio is
// untouched; an empty segment is removed since it holds nothing. A segment that is the main file
// itself is nothing to merge either.
TEST_F(RecordingMergerTest, AMissingOrEmptySegmentLeavesTheMainAudioAlone) {
    audiotest::writeTone(mainFile, 3, 44100, 440);
    const auto before = audiotest::fileBytes(mainFile);
    struct Case { const char* name; std::function<void()> make; };
    for (const Case& c : {Case{"missing", [] {}},
                          Case{"zero bytes", [&] { audiotest::writeBytes(segment, {}); }},
                          Case{"header only", [&] { audiotest::writeWav(segment, {}, 44100); }}}) {
        SCOPED_TRACE(c.name);
        c.make();
        RecordingMergeResult result = merge();
        EXPECT_EQ(result.outcome, Outcome::nothingToMerge);
        EXPECT_EQ(audiotest::fileBytes(mainFile), before);
        EXPECT_FALSE(std::filesystem::exists(segment));
        EXPECT_EQ(folderNames(), std::vector<std::string>{"RecodedAudioForNewEntry.wav"});
    }
    EXPECT_TRUE(eventsStartingWith("merged_audio").empty());

    auto intoItself = runtime::runBlocking(loop, merger->mergeRestartedRecording(mainFile, documents / "." / mainFile.filename()));
    EXPECT_EQ(intoItself.outcome, Outcome::nothingToMerge);
    EXPECT_EQ(audiotest::fileBytes(mainFile), before);
}

// An export that does not complete keeps both files as they were and reports the export error.
TEST_F(RecordingMergerTest, AFailedExportKeepsBothFiles) {
    audiotest::writeTone(mainFile, 4, 44100, 440);
    audiotest::writeTone(segment, 2, 44100, 1000);
    const auto mainBefore = audiotest::fileBytes(mainFile);
    const auto segmentBefore = audiotest::fileBytes(segment);
    // A folder (with something in it) where the export must go.
    std::filesystem::create_directories(merger->mergedFileURL(clock->now()) / "taken");

    RecordingMergeResult result = merge();
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_TRUE(result.error);
    EXPECT_FALSE(result.mergedFile);
    EXPECT_EQ(audiotest::fileBytes(mainFile), mainBefore);
    EXPECT_EQ(audiotest::fileBytes(segment), segmentBefore);
    auto failures = eventsStartingWith("audio_export_failed_home_view_controller_line_614: ");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("AudioError.writeFailed"), std::string::npos) << failures[0];
}

// When the disk fills while the merged audio is written back, the main file and the segment stay
// as they were and no temporary file is left behind.
TEST_F(RecordingMergerTest, AFullDiskDuringTheConversionKeepsBothFiles) {
    audiotest::writeTone(mainFile, 10, 44100, 440);
    audiotest::writeTone(segment, 5, 44100, 1000);
    const auto mainBefore = audiotest::fileBytes(mainFile);
    RecordingMergeResult result;
    {
        // Room for the exported M4A (about 240 kB), not for 15 s of WAV (1.3 MB).
        audiotest::FileSizeLimit limit(600'000);
        result = merge();
    }
    EXPECT_EQ(result.outcome, Outcome::failed);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(audiotest::fileBytes(mainFile), mainBefore);
    EXPECT_NEAR(audiotest::readWav(segment).duration(), 5, 1e-9);
    auto names = folderNames();
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("."); }), 0);
    EXPECT_EQ(eventsStartingWith("audio_file_conversion_error : ").size(), 1u);
    EXPECT_TRUE(printed("Audio file conversion error: "));
}

// A damaged input is never merged away: the merge fails and both files stay.
TEST_F(RecordingMergerTest, ADamagedInputFailsTheMergeAndKeepsBothFiles) {
    std::vector<char> garbage{'R', 'I', 'F', 'F', 9, 9, 9, 9, 'W', 'A', 'V', 'E', 'j', 'u', 'n', 'k'};
    for (bool damagedMain : {true, false}) {
        SCOPED_TRACE(damagedMain ? "main" : "segment");
        audiotest::writeTone(mainFile, 2, 44100, 440);
        audiotest::writeTone(segment, 2, 44100, 1000);
        audiotest::writeBytes(damagedMain ? mainFile : segment, garbage);
        const auto mainBefore = audiotest::fileBytes(mainFile);
        const auto segmentBefore = audiotest::fileBytes(segment);

        RecordingMergeResult result = merge();
        EXPECT_EQ(result.outcome, Outcome::failed);
        ASSERT_TRUE(result.error);
        EXPECT_NE(result.error->find(damagedMain ? "RecodedAudioForNewEntry.wav" : "RecodedAudioForNewEntry1.wav"),
                  std::string::npos) << *result.error;
        EXPECT_EQ(audiotest::fileBytes(mainFile), mainBefore);
        EXPECT_EQ(audiotest::fileBytes(segment), segmentBefore);
    }
}

// A main file cut short keeps what it holds, followed by the segment; a missing main file
// becomes the segment's audio.
TEST_F(RecordingMergerTest, MergesWhatATruncatedOrMissingMainFileHolds) {
    struct Case { const char* name; std::size_t mainBytes; double seconds; };
    for (Case c : {Case{"cut at 4 s", 44 + 4 * 88200 + 1, 4 + 3}, Case{"missing", 0, 3}}) {
        SCOPED_TRACE(c.name);
        audiotest::writeTone(mainFile, 10, 44100, 440);
        if (c.mainBytes) {
            auto bytes = audiotest::fileBytes(mainFile);
            bytes.resize(c.mainBytes);
            audiotest::writeBytes(mainFile, bytes);
        } else {
            std::filesystem::remove(mainFile);
        }
        audiotest::writeTone(segment, 3, 16000, 1000);

        RecordingMergeResult result = merge();
        EXPECT_EQ(result.outcome, Outcome::merged);
        auto merged = audiotest::readWav(mainFile);
        EXPECT_NEAR(merged.duration(), c.seconds, 0.05);
        EXPECT_NEAR(audiotest::frequencyOf(merged.samples, 44100, c.seconds - 2.5, c.seconds - 0.5), 1000, 3);
        EXPECT_FALSE(std::filesystem::exists(segment));
    }
}

}  // namespace
