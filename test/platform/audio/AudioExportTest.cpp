/*
 * Joins generated WAV files into a composition, exports it to M4A and converts the result back,
 * then repeats the path with missing folders, early cancellation, broken input and a file size
 * limit. Audio moves from an asset's track into the composition, through an export session to
 * disk, and through the WAV converter or file reader back into samples that can be measured.
 * Export failures come back as a status and an error on the session, while bad insertions and
 * failed conversions throw AudioError. Exports run on a loop that the test thread drives itself.
 */
#include "platform/audio/AudioComposition.h"
#include "platform/audio/AudioConversion.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioExportSession.h"
#include "platform/audio/AudioFileReader.h"
#include "test/platform/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::audio;

namespace {

// The members depend on their order: the loop is constructed from the clock, so the clock has to
// be declared first.
struct AudioExportTest : ::testing::Test {
    audiotest::TempFolder folder;
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};

    // Places the first audio track of each input on a track of its own, end to end. The track is
    // added before the file is loaded, so an input without audio is skipped but leaves an empty
    // track behind. The export of an absent file further down depends on that.
    AudioComposition sequence(const std::vector<std::filesystem::path>& inputs) {
        AudioComposition composition;
        for (const auto& url : inputs) {
            auto track = composition.addAudioTrack();
            AudioAsset asset = AudioAsset::load(url);
            if (asset.audioTracks.empty()) continue;
            const AssetTrack& source = asset.audioTracks.front();
            // The current duration is the insertion point, so each source starts where the last
            // one ended: a 10 s file goes in at 0 and the next at 10.
            composition.insertTimeRange(track, {0, source.timeRange.duration}, source, composition.duration());
        }
        return composition;
    }
};

// Two recordings at different rates follow each other in the export, and the M4A converts back
// to one 44.1 kHz 16-bit mono WAV holding both, in order.
TEST_F(AudioExportTest, ExportsASequenceToM4AAndConvertsItBackToWav) {
    audiotest::writeTone(folder / "first.wav", 10, 44100, 440);
    audiotest::writeTone(folder / "second.wav", 5, 16000, 1000);
    auto composition = sequence({folder / "first.wav", folder / "second.wav"});
    // Lengths add up in seconds whatever the sample rates are: 10 s at 44.1 kHz and 5 s at 16 kHz
    // make exactly 15.
    EXPECT_DOUBLE_EQ(composition.duration(), 15.0);

    auto session = AudioExportSession::create(composition, ExportPreset::m4a);
    ASSERT_TRUE(session);
    session->setOutputURL(folder / "joined.m4a");
    session->setOutputFileType(ExportFileType::m4a);
    EXPECT_EQ(runtime::runBlocking(loop, session->exportAsynchronously()), ExportStatus::completed);
    EXPECT_FALSE(session->error());
    EXPECT_FALSE(std::filesystem::exists(folder / "joined.m4a.partial"));
    EXPECT_NEAR(probeAudioFile(folder / "joined.m4a").duration(), 15.0, 0.05);

    std::int64_t frames = convertToWav(folder / "joined.m4a", folder / "joined.wav");
    auto joined = audiotest::readWav(folder / "joined.wav");
    EXPECT_EQ(frames, static_cast<std::int64_t>(joined.samples.size()));
    EXPECT_EQ(joined.sampleRate, 44100);
    EXPECT_EQ(joined.channels, 1);
    EXPECT_EQ(joined.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_NEAR(joined.duration(), 15.0, 0.05);
    // The two windows, 1 to 9 s and 11 to 14 s, stay clear of the join at 10 s, so neither
    // measurement mixes the two tones. Finding 440 Hz before 1000 Hz proves the order.
    EXPECT_NEAR(audiotest::frequencyOf(joined.samples, 44100, 1, 9), 440, 3);
    EXPECT_NEAR(audiotest::frequencyOf(joined.samples, 44100, 11, 14), 1000, 3);
    // A sine of amplitude 0.5 has an RMS of 0.5/√2, about 0.354. The range is given in samples
    // here and covers seconds 1 to 9, which lie wholly in the first tone.
    EXPECT_NEAR(audiotest::rms(joined.samples, 44100, 9 * 44100), 0.5 / std::sqrt(2.0), 0.02);
}

// An export that cannot complete leaves no file under the output name and says why.
TEST_F(AudioExportTest, AFailedOrCancelledExportLeavesNoFile) {
    audiotest::writeTone(folder / "first.wav", 3, 44100, 440);
    auto composition = sequence({folder / "first.wav"});

    // A missing output folder does not prevent the session from being created; it shows up when
    // the export runs.
    auto intoMissingFolder = AudioExportSession::create(composition, ExportPreset::m4a);
    intoMissingFolder->setOutputURL(folder / "absent" / "out.m4a");
    EXPECT_EQ(runtime::runBlocking(loop, intoMissingFolder->exportAsynchronously()), ExportStatus::failed);
    ASSERT_TRUE(intoMissingFolder->error());
    EXPECT_EQ(intoMissingFolder->error()->code(), AudioErrorCode::writeFailed);

    std::filesystem::create_directory(folder / "taken.m4a");  // a name that cannot be written over
    // With an entry inside, the folder can neither be replaced by a file nor be deleted by a plain
    // remove, so the export must fail at the output name and still clear its partial file.
    std::filesystem::create_directory(folder / "taken.m4a" / "inside");
    auto ontoFolder = AudioExportSession::create(composition, ExportPreset::m4a);
    ontoFolder->setOutputURL(folder / "taken.m4a");
    EXPECT_EQ(runtime::runBlocking(loop, ontoFolder->exportAsynchronously()), ExportStatus::failed);
    EXPECT_FALSE(std::filesystem::exists(folder / "taken.m4a.partial"));

    auto cancelled = AudioExportSession::create(composition, ExportPreset::m4a);
    cancelled->setOutputURL(folder / "never.m4a");
    // Cancelling before the export has begun must still count: the later call ends as cancelled
    // instead of starting afresh.
    cancelled->cancelExport();
    EXPECT_EQ(runtime::runBlocking(loop, cancelled->exportAsynchronously()), ExportStatus::cancelled);
    EXPECT_FALSE(std::filesystem::exists(folder / "never.m4a"));

    // A composition without tracks yields no session at all. One whose single track is empty does
    // yield a session, and its export then fails.
    EXPECT_FALSE(AudioExportSession::create(AudioComposition{}, ExportPreset::m4a));
    auto silent = AudioExportSession::create(sequence({folder / "absent.wav"}), ExportPreset::m4a);
    silent->setOutputURL(folder / "silent.m4a");
    EXPECT_EQ(runtime::runBlocking(loop, silent->exportAsynchronously()), ExportStatus::failed);
    EXPECT_FALSE(std::filesystem::exists(folder / "silent.m4a"));
}

TEST_F(AudioExportTest, AssetsOfMissingOrBrokenFilesHaveNoTrack) {
    // Eight bytes end before the WAVE tag, so this is no readable file, whereas the next one has a
    // header and no samples. Both must give an asset without tracks, but a load error is required
    // here for the broken one.
    audiotest::writeBytes(folder / "broken.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0});
    audiotest::writeWav(folder / "header-only.wav", {}, 44100);
    for (const char* name : {"absent.wav", "broken.wav", "header-only.wav"}) {
        AudioAsset asset = AudioAsset::load(folder / name);
        EXPECT_TRUE(asset.audioTracks.empty()) << name;
    }
    EXPECT_TRUE(AudioAsset::load(folder / "broken.wav").loadError);

    AudioComposition composition;
    audiotest::writeTone(folder / "one.wav", 1, 44100, 440);
    auto source = AudioAsset::load(folder / "one.wav").audioTracks.at(0);
    EXPECT_THROW(composition.insertTimeRange(0, {0, 1}, source, 0), AudioError);  // no track yet
    auto track = composition.addAudioTrack();
    // The source is 1 s long, so a range of 2 s reaches past its end.
    EXPECT_THROW(composition.insertTimeRange(track, {0, 2}, source, 0), AudioError);
    // Comparisons with NaN are false, so a bounds check that merely asks whether the duration is
    // too large would let it through.
    EXPECT_THROW(composition.insertTimeRange(track, {0, std::nan("")}, source, 0), AudioError);
}

// A conversion that fails part-way removes what it wrote and leaves the source alone; a source
// that cannot be read never touches the target.
TEST_F(AudioExportTest, AFailedConversionLeavesNoPartialTarget) {
    audiotest::writeTone(folder / "long.wav", 10, 44100, 440);
    {
        // Ten seconds of 16-bit mono at 44.1 kHz need 882,000 bytes, so the limit strikes after
        // part of the target is written. The source is created before the limit applies, and the
        // block ends it before the checks.
        audiotest::FileSizeLimit limit(200'000);
        EXPECT_THROW(convertToWav(folder / "long.wav", folder / "copy.wav"), AudioError);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "copy.wav"));
    EXPECT_NEAR(audiotest::readWav(folder / "long.wav").duration(), 10, 1e-9);

    // The target already exists with known bytes, so opening or truncating it before the source
    // proves readable would show up in the comparison below.
    audiotest::writeBytes(folder / "target.wav", {'k', 'e', 'e', 'p'});
    audiotest::writeBytes(folder / "garbage.m4a", std::vector<char>(5000, 'x'));
    EXPECT_THROW(convertToWav(folder / "garbage.m4a", folder / "target.wav"), AudioError);
    EXPECT_EQ(audiotest::fileBytes(folder / "target.wav"), (std::vector<char>{'k', 'e', 'e', 'p'}));
}

// Reading a cut file yields its data up to the cut; several channels are averaged.
TEST_F(AudioExportTest, ReaderReadsTruncatedFilesAndAveragesChannels) {
    audiotest::writeTone(folder / "stereo.wav", 1, 16000, 200, 2);
    auto bytes = audiotest::fileBytes(folder / "stereo.wav");
    // Keeps the 44-byte header and 8000 frames of 4 bytes (two 16-bit channels), which is half of
    // the 16,000 frames written. The header is not adjusted, so it still announces the full
    // second.
    bytes.resize(44 + 8000 * 4);
    audiotest::writeBytes(folder / "stereo.wav", bytes);
    auto reader = AudioFileReader::open(folder / "stereo.wav");
    EXPECT_EQ(reader->info().channels, 2);
    // The buffer has room for more than the whole original file, so the count returned shows where
    // the data ended and not where the buffer did.
    std::vector<float> all(20000);
    std::size_t n = reader->read(all);
    EXPECT_EQ(n, 8000u);
    all.resize(n);
    auto expected = audiotest::tone(0.5, 16000, 200);
    // The tolerance is two 16-bit steps (2/32768). The stride of 997 samples nine positions spread
    // over the 8000 frames.
    for (std::size_t i = 0; i < n; i += 997) EXPECT_NEAR(all[i], expected[i], 1.0 / 16384) << i;
    // A further read at the end returns zero instead of failing, which is how a caller's loop
    // knows to stop.
    EXPECT_EQ(reader->read(all), 0u);
}

}  // namespace
