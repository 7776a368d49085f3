#include "Tovrenna/recording/RecordAudioMeter.h"
#include "test/Tovrenna/recording/RecordingFixture.h"

#include <cmath>

using namespace platform;
using namespace platform::audio;
using namespace tovrenna;
using namespace std::chrono_literals;

namespace {

struct RecordAudioMeterTest : recordingtest::RecordingFixture {
    std::shared_ptr<RecordAudioMeter> meter = RecordAudioMeter::create(audio, analytics, console);

    // What the recording screen does at a recording start.
    void startMetering() {
        if (meter->isRecording()) return;
        meter->setUpAudioSession();
        if (meter->sessionActive()) meter->start();
    }
};

// One buffer of `frames` stereo frames whose every value is `value`.
std::vector<float> constantStereo(std::uint32_t frames, float value) { return std::vector<float>(2 * frames, value); }

// Worked values: a mean square of 0.0025 is a level of 70.04, taken a fifth of the way; silence
// and a single frame change nothing.
TEST_F(RecordAudioMeterTest, FoldsEachBufferIntoTheSmoothedLevel) {
    struct Case { const char* name; std::uint32_t frames; float value; float expected; };
    const float l = 5.0f * (std::log(0.0025f) + 20.0f);
    for (Case c : {Case{"speech", 256, 0.05f, 0.2f * l}, Case{"silence", 256, 0.0f, 0.0f}, Case{"one frame", 1, 0.5f, 0.0f}}) {
        auto fresh = RecordAudioMeter::create(audio, analytics, console);
        auto samples = constantStereo(c.frames, c.value);
        AudioBuffer buffer{.numberChannels = 2, .dataByteSize = static_cast<std::uint32_t>(samples.size() * 4), .data = samples.data()};
        fresh->processMicrophoneBuffer(buffer, c.frames);
        EXPECT_NEAR(fresh->audioLevel(), c.expected, 1e-3) << c.name;
    }
    EXPECT_NEAR(l, 70.04f, 0.01f);

    // Varied values and an odd frame count: the values read are the whole pairs among the first
    // `frames` values, their squares summed within float rounding of an exact sum.
    for (std::uint32_t frames : {255u, 7u, 256u}) {
        std::vector<float> varied(2 * frames);
        for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = 0.3f * std::sin(0.37f * static_cast<float>(i)) + 0.01f;
        double exact = 0;
        for (std::uint32_t i = 0; i + 1 < frames; i += 2) exact += double(varied[i]) * varied[i] + double(varied[i + 1]) * varied[i + 1];
        auto fresh = RecordAudioMeter::create(audio, analytics, console);
        AudioBuffer buffer{.numberChannels = 2, .dataByteSize = static_cast<std::uint32_t>(varied.size() * 4), .data = varied.data()};
        fresh->processMicrophoneBuffer(buffer, frames);
        EXPECT_NEAR(fresh->audioLevel(), 0.2 * 5 * (std::log(exact / frames) + 20), 1e-4) << frames;
    }

    auto steady = constantStereo(256, 0.05f);
    AudioBuffer buffer{.numberChannels = 2, .dataByteSize = 2048, .data = steady.data()};
    for (int i = 0; i < 60; ++i) meter->processMicrophoneBuffer(buffer, 256);
    EXPECT_NEAR(meter->audioLevel(), l, 0.01f);
    auto zeros = constantStereo(256, 0.0f);
    buffer.data = zeros.data();
    meter->processMicrophoneBuffer(buffer, 256);
    EXPECT_NEAR(meter->audioLevel(), l, 0.01f);
}

// Hardware at 48 kHz runs the meter at 48 kHz with 5.3 ms buffers; otherwise 44.1 kHz and 5.8 ms.
TEST_F(RecordAudioMeterTest, FollowsTheHardwareRate) {
    struct Case { double hardware; double rate; double buffer; };
    for (Case c : {Case{48000, 48000, 0.0053}, Case{44100, 44100, 0.0058}}) {
        auto session = AudioSystem::create(loop, {.recordPermission = RecordPermission::granted, .hardwareSampleRate = c.hardware});
        auto m = RecordAudioMeter::create(session, analytics, console);
        m->setUpAudioSession();
        ASSERT_TRUE(m->sessionActive());
        EXPECT_EQ(m->sampleRate(), c.rate);
        EXPECT_EQ(m->hwSRate(), c.hardware);
        EXPECT_EQ(session->session()->preferredSampleRate(), c.rate);
        EXPECT_EQ(session->session()->preferredIOBufferDuration(), c.buffer);
        EXPECT_EQ(session->session()->category(), AudioSessionCategory::playAndRecord);
        EXPECT_TRUE(session->session()->isActive());
    }
}

// The microphone's own sound drives the level: a tone at 0.1 sits above the speaking level, one
// at 0.01 below it.
TEST_F(RecordAudioMeterTest, MetersTheMicrophone) {
    struct Case { float amplitude; bool speaking; };
    for (Case c : {Case{0.1f, true}, Case{0.01f, false}}) {
        auto samples = audiotest::tone(2.0, 44100, 300, c.amplitude);
        audiotest::writeWav(documents / "voice.wav", samples, 44100);
        auto m = RecordAudioMeter::create(audio, analytics, console);
        m->setUpAudioSession();
        m->startRecording();
        ASSERT_TRUE(m->isRecording());
        auto mic = microphone(documents / "voice.wav");
        mic->start();
        loop.advance(1s);
        EXPECT_EQ(m->audioLevel() > RecordAudioMeter::speakingLevel, c.speaking) << m->audioLevel();
        EXPECT_GT(m->audioLevel(), 30.0f);
        m->stop();
    }
}

// The first set-up asks for the permission and ends early while the answer is outstanding; the
// next one goes on. A refusal is asked about only once and the meter never runs.
TEST_F(RecordAudioMeterTest, AsksForThePermissionOnceAndGoesOnAfterAGrant) {
    struct Case { PermissionPromptAnswer answer; bool runsLater; };
    for (Case c : {Case{PermissionPromptAnswer::grant, true}, Case{PermissionPromptAnswer::deny, false}}) {
        auto system = AudioSystem::create(loop, {.recordPermission = RecordPermission::undetermined, .promptAnswer = c.answer});
        auto m = RecordAudioMeter::create(system, analytics, console);
        m->setUpAudioSession();
        EXPECT_FALSE(m->sessionActive());
        EXPECT_EQ(m->micPermissionDispatchToken(), 1);
        loop.runUntilIdle();
        m->setUpAudioSession();
        m->setUpAudioSession();
        EXPECT_EQ(m->sessionActive(), c.runsLater);
        EXPECT_EQ(m->micPermission(), c.runsLater);
        EXPECT_EQ(system->session()->permissionPromptCount(), 1);
    }
}

TEST_F(RecordAudioMeterTest, ASessionFailureIsPrintedAndLoggedAndTheMeterStaysUnprepared) {
    audio->session()->failOperation(AudioSessionOperation::setActive, "activation refused");
    meter->setUpAudioSession();
    EXPECT_FALSE(meter->sessionActive());
    EXPECT_EQ(console->lines(), std::vector<std::string>{"activation refused"});
    EXPECT_EQ(analytics->names(), std::vector<std::string>{std::string(RecordAudioMeter::sessionErrorEvent) + "activation refused"});
    EXPECT_EQ(std::string(RecordAudioMeter::sessionErrorEvent).substr(std::string(RecordAudioMeter::sessionErrorEvent).size() - 2), ": ");
}

// Stopped by the recording screen, the meter keeps its unit and its session; the next start
// meters again without a new set-up.
TEST_F(RecordAudioMeterTest, RestartsWithTheKeptUnitAndSession) {
    startMetering();
    auto unit = meter->audioUnit();
    ASSERT_TRUE(meter->isRecording());
    meter->stop();
    EXPECT_FALSE(meter->isRecording());
    EXPECT_FALSE(unit->isInitialized());

    startMetering();
    EXPECT_TRUE(meter->isRecording());
    EXPECT_EQ(meter->audioUnit(), unit);
    EXPECT_EQ(audio->session()->activationCount(), 1);
    audio->input()->pushPCM(audiotest::tone(0.5, 48000, 300, 0.2f), 48000);
    EXPECT_GT(meter->audioLevel(), RecordAudioMeter::speakingLevel);
}

// An interruption while metering stops the meter and leads back to a fresh set-up; one while
// not metering, or without a type, changes nothing.
TEST_F(RecordAudioMeterTest, AnInterruptionWhileMeteringStopsItAndClearsTheSession) {
    meter->setUpAudioSession();
    audio->session()->interrupt({InterruptionType::began});  // not metering yet
    EXPECT_TRUE(meter->sessionActive());

    audio->session()->setActive(true);
    meter->startRecording();
    audio->session()->interrupt({std::nullopt});
    audio->session()->interrupt({InterruptionType::ended});
    EXPECT_TRUE(meter->isRecording());

    audio->session()->interrupt({InterruptionType::began});
    EXPECT_FALSE(meter->isRecording());
    EXPECT_FALSE(meter->sessionActive());
    EXPECT_FALSE(meter->audioUnit()->isInitialized());

    startMetering();
    EXPECT_TRUE(meter->isRecording());
    EXPECT_TRUE(audio->session()->isActive());
}

}  // namespace
