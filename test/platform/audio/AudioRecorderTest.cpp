/*
 * Feeds WAV files into the audio input as if they were a microphone and checks what a recorder or
 * a tap makes of them. The loop's clock drives the microphone in 20 ms ticks, the input passes the
 * sound on, and the recorder writes a WAV file that is read back and measured. In these tests the
 * recorder or tap is in place before the microphone starts, so the opening of the sound is not
 * missed. The rest covers a full disk, refused settings, damaged sources, deletion and reading a
 * file while it is still being written.
 */
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/WavFileMicrophone.h"
#include "test/platform/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::audio;
using namespace std::chrono_literals;

namespace {

struct AudioRecorderTest : ::testing::Test {
    audiotest::TempFolder folder;
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    std::shared_ptr<AudioSystem> audio = AudioSystem::create(loop, {.recordPermission = RecordPermission::granted});

    // Opens the file without starting it, so a test can set up its listeners first. A file that
    // cannot be used already throws here. Unless told otherwise, the microphone ends the stream
    // with its file.
    std::shared_ptr<WavFileMicrophone> microphone(const std::filesystem::path& file,
                                                  WavFileMicrophone::AtEnd atEnd = WavFileMicrophone::AtEnd::endStream) {
        return WavFileMicrophone::open(loop, audio->input(), file, {.tick = 20ms, .atEnd = atEnd});
    }
};

// A 16 kHz tone played in at real-time pace is recorded at 44.1 kHz: one second of the loop's
// clock is one second of file; a pause records nothing; stop leaves a valid WAV.
TEST_F(AudioRecorderTest, RecordsTheMicrophoneInRealTimeWithPauses) {
    audiotest::writeTone(folder / "voice.wav", 5.0, 16000, 500);
    auto mic = microphone(folder / "voice.wav");
    auto recorder = AudioRecorder::create(audio->input(), folder / "take.wav", {.sampleRate = 44100, .channels = 1});
    recorder->record();
    mic->start();

    loop.advance(2s);
    EXPECT_NEAR(recorder->currentTime(), 2.0, 0.01);
    recorder->pause();
    // The microphone keeps running during the pause, so its third second is lost rather than
    // postponed. The take holds seconds 0 to 2 and 3 to 4 of the voice, 3 s in all. With 5 s of
    // source the file does not run out during the test.
    loop.advance(1s);
    EXPECT_NEAR(recorder->currentTime(), 2.0, 0.01);
    recorder->record();
    loop.advance(1s);
    recorder->stop();
    // Stopping resets the position to zero, so a recording's length has to be read before the stop
    // or from the file.
    EXPECT_EQ(recorder->currentTime(), 0);

    auto take = audiotest::readWav(folder / "take.wav");
    EXPECT_EQ(take.sampleRate, 44100);
    EXPECT_EQ(take.channels, 1);
    EXPECT_EQ(take.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_NEAR(take.duration(), 3.0, 0.01);
    EXPECT_NEAR(audiotest::frequencyOf(take.samples, 44100, 0.2, 2.8), 500, 3);
}

// When the disk fills, the recorder stops with a clear error and the file still opens, holding
// what was written before the failure.
TEST_F(AudioRecorderTest, AFullDiskStopsTheRecorderAndKeepsWhatWasWritten) {
    audiotest::writeTone(folder / "voice.wav", 5.0, 44100, 500);
    auto mic = microphone(folder / "voice.wav");
    auto recorder = AudioRecorder::create(audio->input(), folder / "take.wav", {});
    std::optional<AudioError> reported;
    // The failure happens while the loop is running, where no caller could catch an exception, so
    // it is reported through this handler and stays readable through error().
    recorder->setEncodeErrorHandler([&](const AudioError& e) { reported = e; });
    recorder->record();
    mic->start();
    {
        // At 88,200 bytes per second, the space after a 44-byte header lasts about 1.13 s, well
        // inside the 3 s advanced. The block lifts the limit before the file is read back.
        audiotest::FileSizeLimit limit(100'000);  // a little over one second of 44.1 kHz 16-bit mono
        loop.advance(3s);
    }
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->code(), AudioErrorCode::writeFailed);
    EXPECT_NE(std::string(reported->what()).find("take.wav"), std::string::npos) << reported->what();
    ASSERT_TRUE(recorder->error());

    auto take = audiotest::readWav(folder / "take.wav");
    EXPECT_GT(take.duration(), 1.0);
    EXPECT_LE(std::filesystem::file_size(folder / "take.wav"), 100'000u);
    EXPECT_NEAR(audiotest::frequencyOf(take.samples, 44100, 0.1, 1.0), 500, 3);
}

TEST_F(AudioRecorderTest, RefusesSettingsItCannotWriteAndFoldersThatDoNotExist) {
    // Unsupported settings are refused on creation, before any file is involved. A missing folder
    // is noticed later, when recording starts, so callers have to expect errors from both calls.
    EXPECT_THROW(AudioRecorder::create(audio->input(), folder / "a.wav", {.formatID = AudioFormatID::mpeg4AAC}), AudioError);
    EXPECT_THROW(AudioRecorder::create(audio->input(), folder / "a.wav", {.bitDepth = 24}), AudioError);
    auto recorder = AudioRecorder::create(audio->input(), folder / "missing" / "a.wav", {});
    try {
        recorder->record();
        FAIL();
    } catch (const AudioError& e) {
        EXPECT_EQ(e.code(), AudioErrorCode::writeFailed);
    }
    EXPECT_FALSE(recorder->isRecording());
}

TEST_F(AudioRecorderTest, DeleteRecordingRemovesTheFileOnlyWhenNotRecording) {
    auto recorder = AudioRecorder::create(audio->input(), folder / "a.wav", {});
    recorder->record();
    // The refusal must leave the recording intact. The file exists from the moment recording
    // starts, even though no sound has arrived.
    EXPECT_FALSE(recorder->deleteRecording());
    EXPECT_TRUE(std::filesystem::exists(folder / "a.wav"));
    recorder->stop();
    EXPECT_TRUE(recorder->deleteRecording());
    EXPECT_FALSE(std::filesystem::exists(folder / "a.wav"));
}

// How a file microphone ends: with the stream, with silence, or from the start again.
TEST_F(AudioRecorderTest, AFileMicrophoneEndsAsItWasToldTo) {
    audiotest::writeTone(folder / "short.wav", 1.0, 16000, 500);
    struct Case { WavFileMicrophone::AtEnd atEnd; double recorded; bool streamEnded; double loudAtTheEnd; };
    // Two seconds are played from a one-second file, so the second half shows the ending: nothing
    // recorded, recorded silence, or the tone again at an RMS of 0.5/√2, about 0.35.
    for (Case c : {Case{WavFileMicrophone::AtEnd::endStream, 1.0, true, 0},
                   Case{WavFileMicrophone::AtEnd::silence, 2.0, false, 0},
                   Case{WavFileMicrophone::AtEnd::repeat, 2.0, false, 0.35}}) {
        auto mic = microphone(folder / "short.wav", c.atEnd);
        auto recorder = AudioRecorder::create(audio->input(), folder / "take.wav", {.sampleRate = 16000});
        bool ended = false;
        // This tap ignores the sound and is there for its end handler, which shows whether the
        // stream was ended.
        auto tap = audio->input()->addTap({.sampleRate = 16000}, [](auto, auto) {},
                                          [&](const std::optional<std::string>&) { ended = true; });
        recorder->record();
        mic->start();
        loop.advance(2s);
        recorder->stop();
        auto take = audiotest::readWav(folder / "take.wav");
        EXPECT_NEAR(take.duration(), c.recorded, 0.01);
        EXPECT_EQ(ended, c.streamEnded);
        EXPECT_EQ(mic->isRunning(), !c.streamEnded);
        // Samples 24,000 to 31,000 are about 1.5 to 1.94 s. In the endStream case the take stops
        // at 16,000 samples, so the range lies past its data and the measured loudness has to come
        // out as zero.
        EXPECT_NEAR(audiotest::rms(take.samples, 24000, 31000), c.loudAtTheEnd, 0.01);
        // The silent and repeating microphones are still running at this point, and the next case
        // uses the same input.
        mic->stop();
    }
}

// A recording cut short by a crash still plays up to where its data ends; a damaged or empty
// file is refused with an error that names it.
TEST_F(AudioRecorderTest, AFileMicrophonePlaysATruncatedFileAndRefusesABrokenOne) {
    audiotest::writeTone(folder / "cut.wav", 2.0, 16000, 500);
    auto bytes = audiotest::fileBytes(folder / "cut.wav");
    // The result is 32,045 bytes while the header still announces two seconds. The odd byte at the
    // end cannot form a sample and must not be played.
    bytes.resize(44 + 16000 * 2 + 1);  // one second and half a sample
    audiotest::writeBytes(folder / "cut.wav", bytes);
    auto mic = microphone(folder / "cut.wav");
    auto recorder = AudioRecorder::create(audio->input(), folder / "take.wav", {.sampleRate = 16000});
    recorder->record();
    mic->start();
    // Three seconds is more than the uncut file would have lasted, so the microphone reaches its
    // end whichever length it goes by; the recorded duration then tells which one it used.
    loop.advance(3s);
    recorder->stop();
    EXPECT_TRUE(mic->hasEnded());
    EXPECT_NEAR(audiotest::readWav(folder / "take.wav").duration(), 1.0, 0.001);

    // The RIFF and WAVE tags are in place, but the two bytes after them are too few for a chunk
    // header. The absent.wav in the list below is never created.
    audiotest::writeBytes(folder / "broken.wav", {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E', 'x', 'y'});
    audiotest::writeBytes(folder / "empty.wav", {});
    for (const char* name : {"broken.wav", "empty.wav", "absent.wav"}) {
        try {
            microphone(folder / name);
            ADD_FAILURE() << name;
        } catch (const AudioError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

// Speech from espeak-ng (22.05 kHz) reaches a 16 kHz tap intact in length and loudness.
TEST_F(AudioRecorderTest, SpeechIsHeardAtTheTapsRate) {
    auto speech = audiotest::readWav(audiotest::speak(folder / "speech.wav", "I walked by the river this morning"));
    auto mic = microphone(folder / "speech.wav");
    std::size_t frames = 0;
    double energy = 0;
    auto tap = audio->input()->addTap({.sampleRate = 16000, .channels = 1, .type = SampleType::float32},
                                      [&](std::span<const std::byte> pcm, std::size_t n) {
                                          // The tap is mono float32, so there is one value per
                                          // frame and n counts both.
                                          const auto* s = reinterpret_cast<const float*>(pcm.data());
                                          for (std::size_t i = 0; i < n; ++i) energy += s[i] * s[i];
                                          frames += n;
                                      });
    mic->start();
    // The cast drops the fraction and one second is added, so the clock always passes the end: 2.4
    // s of speech gets 3 s.
    loop.advance(std::chrono::seconds(static_cast<int>(speech.duration()) + 1));
    EXPECT_TRUE(mic->hasEnded());
    EXPECT_NEAR(static_cast<double>(frames) / 16000, speech.duration(), 0.01);
    double rmsAtTap = std::sqrt(energy / static_cast<double>(frames));
    // The loudness may differ by 10% because a 16 kHz stream cannot carry anything above 8 kHz,
    // while a 22.05 kHz source can hold sound up to about 11 kHz.
    EXPECT_NEAR(rmsAtTap, audiotest::rms(speech.samples), 0.1 * audiotest::rms(speech.samples));
}

}  // namespace

namespace {

// A recording in progress is already a valid WAV file missing at most its last second, so a crash
// loses little.
TEST_F(AudioRecorderTest, AFileBeingRecordedIsReadableUpToItsLastSecond) {
    audiotest::writeTone(folder / "voice.wav", 10.0, 44100, 500);
    auto mic = microphone(folder / "voice.wav");
    auto recorder = AudioRecorder::create(audio->input(), folder / "take.wav", {});
    recorder->record();
    mic->start();
    loop.advance(3500ms);
    // The file is read while the recorder still has it open and without a stop, so header and data
    // must already agree on disk. After 3.5 s at least 2.5 s has to be there, and no more than was
    // played.
    auto partial = audiotest::readWav(folder / "take.wav");
    EXPECT_GE(partial.duration(), 2.5);
    EXPECT_LE(partial.duration(), 3.5);
    EXPECT_TRUE(recorder->isRecording());
}

}  // namespace
