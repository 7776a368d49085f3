/*
 * Pushes PCM into the shared audio input and checks what comes out on two routes: taps, which
 * receive converted bytes in a format of their own, and a RemoteIO unit, which cuts the sound into
 * slices that its callback fetches with render. Pushes made on the loop thread are delivered
 * before the call returns, so most tests check results at once; those from another thread wait
 * until the loop runs. The unit has to be configured, initialised and started, in that order,
 * before slices arrive. Ending the stream releases the short remainder and tells taps about bytes
 * that never formed a frame.
 */
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/RemoteIOUnit.h"
#include "platform/audio/Resampler.h"
#include "test/platform/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace platform;
using namespace platform::audio;

namespace {

// Declaration order matters: the loop needs the clock, the audio system needs the loop, and input
// is a reference obtained from the audio system. Recording permission is granted up front, so a
// test that wants silence has to withdraw it.
struct AudioInputTest : ::testing::Test {
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    std::shared_ptr<AudioSystem> audio = AudioSystem::create(loop, {.recordPermission = RecordPermission::granted});
    const std::shared_ptr<AudioInput>& input = audio->input();
};

// Copies the bytes into properly aligned samples that outlive the callback's span. The byte count
// must be a whole multiple of sizeof(T), because the vector is sized by division while the copy
// takes all the bytes.
template <class T>
std::vector<T> samplesOf(std::span<const std::byte> pcm) {
    std::vector<T> out(pcm.size() / sizeof(T));
    std::memcpy(out.data(), pcm.data(), pcm.size());
    return out;
}

// Each tap hears the same second of sound at its own rate, sample type and channel count.
TEST_F(AudioInputTest, EveryTapHearsTheSameSoundInItsOwnFormat) {
    std::vector<std::int16_t> at16k;
    std::vector<float> stereo44k;
    auto a = input->addTap({.sampleRate = 16000, .channels = 1, .type = SampleType::int16},
                           [&](std::span<const std::byte> pcm, std::size_t frames) {
                               auto s = samplesOf<std::int16_t>(pcm);
                               ASSERT_EQ(s.size(), frames);
                               at16k.insert(at16k.end(), s.begin(), s.end());
                           });
    auto b = input->addTap({.sampleRate = 44100, .channels = 2, .type = SampleType::float32},
                           [&](std::span<const std::byte> pcm, std::size_t frames) {
                               auto s = samplesOf<float>(pcm);
                               ASSERT_EQ(s.size(), 2 * frames);
                               stereo44k.insert(stereo44k.end(), s.begin(), s.end());
                           });
    auto second = audiotest::tone(1.0, 48000, 440);
    // Pushed in uneven pieces, as a socket delivers them.
    for (std::size_t at = 0; at < second.size(); at += 1234)
        input->pushPCM(std::span<const float>(second).subspan(at, std::min<std::size_t>(1234, second.size() - at)), 48000);
    // The stream is ended before anything is counted, so the totals cover the whole second
    // including its tail.
    input->endStream();

    EXPECT_NEAR(static_cast<double>(at16k.size()), 16000, 2);
    // This counts samples, not frames: 44,100 stereo frames are 88,200 values, and a tolerance of
    // 4 allows the same two frames as the mono check.
    EXPECT_NEAR(static_cast<double>(stereo44k.size()), 2 * 44100, 4);
    std::vector<float> left, asFloat;
    for (std::size_t i = 0; i < stereo44k.size(); i += 2) {
        // Mono input must be copied unchanged to both channels, so the floats are compared
        // exactly.
        ASSERT_EQ(stereo44k[i], stereo44k[i + 1]);
        left.push_back(stereo44k[i]);
    }
    // Dividing by 32768 brings 16-bit values into the range from -1 up to just below 1, so the
    // loudness can be compared with that of the float tone.
    for (auto s : at16k) asFloat.push_back(s / 32768.0f);
    EXPECT_NEAR(audiotest::frequencyOf(left, 44100, 0.1, 0.9), 440, 3);
    EXPECT_NEAR(audiotest::frequencyOf(asFloat, 16000, 0.1, 0.9), 440, 3);
    // Samples 1600 to 14,400 are 0.1 to 0.9 s at 16 kHz, which keeps the edges of the resampled
    // sound out of the measurement.
    EXPECT_NEAR(audiotest::rms(asFloat, 1600, 14400), 0.5 / std::sqrt(2.0), 0.01);
}

// Until the permission is granted the microphone delivers silence of the same length.
TEST_F(AudioInputTest, DeliversSilenceWithoutPermission) {
    audio->session()->setRecordPermission(RecordPermission::denied);
    std::vector<std::int16_t> heard;
    auto tap = input->addTap({.sampleRate = 16000, .channels = 1, .type = SampleType::int16},
                             [&](std::span<const std::byte> pcm, std::size_t) {
                                 auto s = samplesOf<std::int16_t>(pcm);
                                 heard.insert(heard.end(), s.begin(), s.end());
                             });
    auto sound = audiotest::tone(0.5, 16000, 300);
    input->pushPCM(sound, 16000);
    // Source and tap share one rate, so the count must match exactly: 8000 samples. Checking it
    // first matters because all_of is also true for an empty vector.
    ASSERT_EQ(heard.size(), sound.size());
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](std::int16_t s) { return s == 0; }));
}

// Bytes from a socket may split a sample; they are joined, and a stream that stops mid-frame says
// how much it dropped.
TEST_F(AudioInputTest, JoinsSplitSamplesAndReportsAStreamThatStopsMidFrame) {
    std::vector<std::int16_t> heard;
    std::optional<std::string> endError;
    auto tap = input->addTap(
        {.sampleRate = 16000, .channels = 1, .type = SampleType::int16},
        [&](std::span<const std::byte> pcm, std::size_t) {
            auto s = samplesOf<std::int16_t>(pcm);
            heard.insert(heard.end(), s.begin(), s.end());
        },
        [&](const std::optional<std::string>& e) { endError = e; });
    std::vector<std::int16_t> sent{1000, -2000, 3000, -4000, 5000};  // only half of the last is sent
    std::vector<std::byte> bytes(sent.size() * 2);
    std::memcpy(bytes.data(), sent.data(), bytes.size());
    // The ten bytes are cut at 3 and at 9. The first push holds sample one and half of sample two;
    // the second completes it, brings three and four whole, and ends with the first byte of the
    // fifth. That lone byte is the one reported as dropped.
    input->pushPCMBytes(std::span(bytes).first(3), 16000, 1, SampleType::int16);
    input->pushPCMBytes(std::span(bytes).subspan(3, 6), 16000, 1, SampleType::int16);
    input->endStream();

    EXPECT_EQ(heard, (std::vector<std::int16_t>{1000, -2000, 3000, -4000}));
    ASSERT_TRUE(endError);
    EXPECT_NE(endError->find("1 bytes were dropped"), std::string::npos) << *endError;
    // The same message is available from the input afterwards, for code that had no tap when the
    // stream ended.
    EXPECT_EQ(input->lastStreamError(), endError);
}

TEST_F(AudioInputTest, RejectsStreamsItCannotTake) {
    std::vector<float> three(3, 0.1f);
    // Three samples in two channels are one and a half frames.
    EXPECT_THROW(input->pushPCM(three, 48000, 2), AudioError);  // not whole frames
    EXPECT_THROW(input->pushPCM(three, 0), AudioError);
    EXPECT_THROW(input->pushPCM(three, 48000, 0), AudioError);
    EXPECT_THROW((void)input->addTap({.sampleRate = 16000, .channels = 3, .type = SampleType::int16}, {}), AudioError);
}

// PCM pushed from another thread (the browser host's) arrives on the loop, in order.
TEST_F(AudioInputTest, PushesFromAnotherThreadArriveOnTheLoopInOrder) {
    std::vector<std::int16_t> heard;
    std::vector<bool> onLoop;
    auto tap = input->addTap({.sampleRate = 16000, .channels = 1, .type = SampleType::int16},
                             [&](std::span<const std::byte> pcm, std::size_t) {
                                 onLoop.push_back(loop.isLoopThread());
                                 auto s = samplesOf<std::int16_t>(pcm);
                                 heard.insert(heard.end(), s.begin(), s.end());
                             });
    std::thread host([&] {
        for (std::int16_t i = 0; i < 100; ++i) {
            // The vector is gone before the loop gets to run, so the samples can arrive intact
            // only if the push does not rely on the caller's memory.
            std::vector<std::int16_t> one{i};
            input->pushPCM(one, 16000);
        }
    });
    // Joining first means that all 100 pushes are queued before the loop drains. Otherwise the
    // loop could go idle and return while the host is still pushing. It also makes the plain
    // vectors usable without a lock, as they are touched by the loop thread alone.
    host.join();
    loop.runUntilIdle();
    ASSERT_EQ(heard.size(), 100u);
    for (std::int16_t i = 0; i < 100; ++i) EXPECT_EQ(heard[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(std::all_of(onLoop.begin(), onLoop.end(), [](bool b) { return b; }));
}

struct RemoteIOUnitTest : AudioInputTest {
    std::shared_ptr<RemoteIOUnit> unit = RemoteIOUnit::create(input);
    std::vector<std::uint32_t> frameCounts;
    std::vector<std::byte> rendered;

    // Turns on input, sets the format the unit delivers on the output side of its input element,
    // and installs a callback that collects rendered bytes. Initialising and starting are left to
    // the test, since some tests check what happens without them. A failed ASSERT here leaves this
    // helper but not the calling test.
    void configure(const StreamFormat& format) {
        ASSERT_EQ(unit->enableInput(true), audioNoErr);
        ASSERT_EQ(unit->setStreamFormat(AudioUnitScope::output, RemoteIOUnit::inputElement, format), audioNoErr);
        ASSERT_EQ(unit->setInputCallback([this](RemoteIOUnit& u, std::uint32_t frames) {
            // The buffer goes in with no memory and no size; render points it at the slice and
            // sets the byte count, and the bytes are copied out before the callback returns.
            AudioBuffer buffer{.numberChannels = 1, .dataByteSize = 0, .data = nullptr};
            OSStatus status = u.render(frames, buffer);
            // Returning before the count is recorded means that frameCounts lists successful
            // renders only, which the render failure test relies on.
            if (status != audioNoErr) return status;
            frameCounts.push_back(frames);
            auto* bytes = static_cast<std::byte*>(buffer.data);
            rendered.insert(rendered.end(), bytes, bytes + buffer.dataByteSize);
            return audioNoErr;
        }), audioNoErr);
    }
};

// Slices follow the session's buffer duration: 10 ms at 16 kHz is 160 frames of 320 bytes; the
// end of the stream delivers the short slice left over.
TEST_F(RemoteIOUnitTest, DeliversSlicesOfTheSessionBufferDurationAndTheRestAtTheEnd) {
    audio->session()->setPreferredIOBufferDuration(0.01);
    configure(StreamFormat::int16(16000, 1));
    ASSERT_EQ(unit->initialize(), audioNoErr);
    ASSERT_EQ(unit->start(), audioNoErr);

    input->pushPCM(audiotest::tone(0.105, 16000, 200), 16000);  // 1680 frames
    // 1680 frames hold ten full slices of 160. The remaining 80 are kept back until the stream
    // ends.
    EXPECT_EQ(frameCounts, std::vector<std::uint32_t>(10, 160));
    EXPECT_EQ(rendered.size(), 10u * 320u);
    input->endStream();
    EXPECT_EQ(frameCounts.back(), 80u);
    EXPECT_EQ(rendered.size(), 1680u * 2u);
}

TEST_F(RemoteIOUnitTest, DeliversOnlyWhileInitialisedAndStarted) {
    configure(StreamFormat::float32(44100, 2));
    auto second = audiotest::tone(1.0, 44100, 440);
    // Starting before initialising is refused, and the push that follows must produce no callback.
    EXPECT_EQ(unit->start(), audioUnitErrUninitialized);
    input->pushPCM(second, 44100);
    EXPECT_TRUE(frameCounts.empty());

    ASSERT_EQ(unit->initialize(), audioNoErr);
    ASSERT_EQ(unit->start(), audioNoErr);
    input->pushPCM(second, 44100);
    // No buffer duration was set, so the slices are 20 ms: 882 frames at 44.1 kHz. One second is
    // exactly 50 of them, or 352,800 bytes, with nothing left over.
    EXPECT_EQ(rendered.size(), 44100u / 882u * 882u * 8u);  // 20 ms slices of 8-byte frames

    // Uninitialising (as the recording stop does) also stops delivery; starting again needs an
    // initialise, and then delivers again.
    std::size_t before = rendered.size();
    ASSERT_EQ(unit->uninitialize(), audioNoErr);
    input->pushPCM(second, 44100);
    EXPECT_EQ(rendered.size(), before);
    ASSERT_EQ(unit->initialize(), audioNoErr);
    ASSERT_EQ(unit->start(), audioNoErr);
    input->pushPCM(second, 44100);
    EXPECT_GT(rendered.size(), before);
}

TEST_F(RemoteIOUnitTest, RefusesFormatsItCannotDeliverAndScriptedFailuresHitOnce) {
    StreamFormat eightBit = StreamFormat::int16(16000, 1);
    eightBit.bitsPerChannel = 8;
    EXPECT_EQ(unit->setStreamFormat(AudioUnitScope::output, 1, eightBit), audioUnitErrFormatNotSupported);
    // The format itself is acceptable here, so the error comes from the element number alone.
    EXPECT_EQ(unit->setStreamFormat(AudioUnitScope::output, 7, StreamFormat::int16(16000, 1)), audioUnitErrInvalidElement);
    EXPECT_EQ(unit->enableInput(true), audioNoErr);
    EXPECT_EQ(unit->initialize(), audioUnitErrFormatNotSupported);  // input enabled but no format

    // The scripted status is handed back as it is and the format is not stored. The identical call
    // afterwards succeeds, which shows that the failure was used up.
    unit->failNextCall(AudioUnitCall::setStreamFormat, -1234);
    EXPECT_EQ(unit->setStreamFormat(AudioUnitScope::output, 1, StreamFormat::int16(16000, 1)), -1234);
    EXPECT_FALSE(unit->captureFormat());
    EXPECT_EQ(unit->setStreamFormat(AudioUnitScope::output, 1, StreamFormat::int16(16000, 1)), audioNoErr);
}

// Slices run across pushes of any size; sound pushed from inside a callback comes after the slice
// under way and those still due; a callback that stops the unit drops what the unit still held.
TEST_F(RemoteIOUnitTest, SlicesSpanPushesAndACallbackMayPushOrStop) {
    audio->session()->setPreferredIOBufferDuration(0.01);
    configure(StreamFormat::int16(16000, 1));
    unit->initialize();
    unit->start();
    // Builds the expected bytes with the library's own converter, so the comparisons can be exact
    // instead of allowing for rounding. Two bytes are reserved per sample.
    auto int16Bytes = [](const std::vector<float>& samples) {
        std::vector<std::byte> bytes(samples.size() * 2);
        floatToInt16(samples, reinterpret_cast<std::int16_t*>(bytes.data()));
        return bytes;
    };
    const auto first = audiotest::tone(0.1, 16000, 200);  // 1600 frames, in pieces of 250
    // The first piece of 250 fills one slice of 160 and leaves 90 frames, which must join the next
    // piece. Ten equal slices show that no push boundary cuts one short.
    for (std::size_t at = 0; at < first.size(); at += 250)
        input->pushPCM(std::span<const float>(first).subspan(at, std::min<std::size_t>(250, first.size() - at)), 16000);
    EXPECT_EQ(frameCounts, std::vector<std::uint32_t>(10, 160));
    EXPECT_EQ(rendered, int16Bytes(first));

    rendered.clear();
    // At 160 frames per slice, a makes two slices and b one.
    const auto a = audiotest::tone(0.02, 16000, 300), b = audiotest::tone(0.01, 16000, 900);
    std::size_t calls = 0;
    unit->setInputCallback([&](RemoteIOUnit& u, std::uint32_t frames) {
        AudioBuffer buffer{.numberChannels = 1, .dataByteSize = 0, .data = nullptr};
        u.render(frames, buffer);
        auto* bytes = static_cast<std::byte*>(buffer.data);
        rendered.insert(rendered.end(), bytes, bytes + buffer.dataByteSize);
        // The push happens during the first slice of a, while its second is still due. The
        // expected bytes are all of a and then b, so the nested push may not jump ahead.
        if (++calls == 1) input->pushPCM(b, 16000);
        return audioNoErr;
    });
    input->pushPCM(a, 16000);
    auto expected = int16Bytes(a);
    auto later = int16Bytes(b);
    expected.insert(expected.end(), later.begin(), later.end());
    EXPECT_EQ(rendered, expected);

    calls = 0;
    unit->setInputCallback([&](RemoteIOUnit& u, std::uint32_t) {
        // The condition holds just once, so after the restart below the same callback keeps
        // counting without stopping the unit again.
        if (++calls == 2) u.stop();
        return audioNoErr;
    });
    input->pushPCM(audiotest::tone(0.035, 16000, 300), 16000);  // three slices and a half
    EXPECT_EQ(calls, 2u);
    unit->start();
    // This also proves that the stop emptied the unit: had the earlier 80 frames survived, these
    // 80 would complete a slice of 160 and the callback would run at once.
    input->pushPCM(audiotest::tone(0.005, 16000, 300), 16000);  // half a slice: nothing yet
    EXPECT_EQ(calls, 2u);
    input->endStream();
    EXPECT_EQ(calls, 3u);
}

// A render failure drops that slice only; the next one arrives as usual.
TEST_F(RemoteIOUnitTest, ARenderFailureDropsOneSlice) {
    audio->session()->setPreferredIOBufferDuration(0.01);
    configure(StreamFormat::int16(16000, 1));
    unit->initialize();
    unit->start();
    unit->failNextCall(AudioUnitCall::render, -50);
    input->pushPCM(audiotest::tone(0.03, 16000, 200), 16000);
    // 480 frames are three slices. The unit counts all three as delivered because the callback ran
    // for each, but the first render failed, so the callback recorded two.
    EXPECT_EQ(unit->slicesDelivered(), 3u);
    EXPECT_EQ(frameCounts.size(), 2u);
}

}  // namespace
