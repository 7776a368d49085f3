// One spoken entry end to end: speech from espeak-ng is played into the microphone, captured,
// sent in chunks to a loopback speech service, and on Save the transcript and the 44.1 kHz
// recording reach the entry model.

#include "test/Tovrenna/recording/RecordSessionFixture.h"

using namespace platform;
using namespace tovrenna;
using namespace std::chrono_literals;
using recordingtest::SpeechServer;

namespace {

using RecordingScenarioTest = recordingtest::RecordSessionFixture;

// The root mean square of 16-bit little-endian PCM, on the -1...1 scale.
double pcmLevel(const std::string& pcm) {
    std::vector<float> samples;
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
        auto v = static_cast<std::int16_t>(static_cast<std::uint8_t>(pcm[i]) | static_cast<std::uint8_t>(pcm[i + 1]) << 8);
        samples.push_back(static_cast<float>(v) / 32768.0f);
    }
    return audiotest::rms(samples);
}

TEST_F(RecordingScenarioTest, ASpokenEntryReachesTheSaveStepWithItsTranscriptAndRecording) {
    auto spoken = audiotest::speak(documents / "spoken.wav",
                                   "Today I walked along the river and the water was calm. "
                                   "I felt lighter than I have in weeks.");
    const double speechLevel = audiotest::rms(audiotest::readWav(spoken).samples);
    speechServer.script({SpeechServer::transcript("Today I walked along the river and the water was calm."),
                         SpeechServer::transcript(" I felt lighter than I have in weeks.")});
    auto mic = platform::audio::WavFileMicrophone::open(loop, audio->input(), spoken,
                                                        {.tick = 20ms, .atEnd = platform::audio::WavFileMicrophone::AtEnd::repeat});
    auto model = makeModel();

    tap(*model);
    mic->start();
    loop.advance(20500ms);
    EXPECT_EQ(speechServer.requestCount(), 1u) << "one 15-second chunk while speaking";
    EXPECT_EQ(entryModel->entry.transcription, "Today I walked along the river and the water was calm.");
    model->saveRecording();
    mic->stop();
    loop.runUntilIdle();

    // The speech service heard the speech: a chunk just past 15 s of 16 kHz 16-bit PCM, then the
    // rest of the 20.5 s at the save, both as loud as the spoken file.
    auto audios = speechServer.audios();
    ASSERT_EQ(audios.size(), 2u);
    EXPECT_GT(audios[0].size(), LiveTranscription::chunkSize);
    EXPECT_LT(audios[0].size(), LiveTranscription::chunkSize + 3'200);
    EXPECT_NEAR(static_cast<double>(audios[0].size() + audios[1].size()), 20.5 * 32'000, 3'200);
    for (const auto& a : audios) EXPECT_NEAR(pcmLevel(a), speechLevel, speechLevel * 0.25);

    // The save step got the final transcript and the recording.
    ASSERT_EQ(entryModel->saves, 1);
    EXPECT_TRUE(entryModel->transcriptReady);
    EXPECT_TRUE(entryModel->audioReady);
    EXPECT_EQ(entryModel->finalTranscript,
              "Today I walked along the river and the water was calm. I felt lighter than I have in weeks.");
    EXPECT_EQ(entryModel->localFile, mainFile);
    EXPECT_EQ(entryModel->entry.duration, "00:20");
    auto recording = audiotest::readWav(mainFile);
    EXPECT_EQ(recording.sampleRate, 44100);
    EXPECT_EQ(recording.channels, 1);
    EXPECT_EQ(recording.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_NEAR(recording.duration(), 20.5, 0.05);
    EXPECT_NEAR(audiotest::rms(recording.samples), speechLevel, speechLevel * 0.25);
}

}  // namespace
