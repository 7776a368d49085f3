// Live transcription while recording: chunking of the captured 16 kHz PCM, the order of the
// transcript, the busy flag, the buffer tick and the record button's pulse.

#include "test/Tovrenna/recording/RecordSessionFixture.h"

using namespace platform;
using namespace tovrenna;
using namespace std::chrono_literals;
using recordingtest::SpeechServer;

namespace {

struct LiveTranscriptionTest : recordingtest::RecordSessionFixture {
    std::vector<bool> busyChanges;
    observe::Cancellable busyWatch;

    std::shared_ptr<RecordViewModel> startedModel() {
        auto model = makeModel();
        busyWatch = model->isGettingTranscription().subscribe([this](bool busy) { busyChanges.push_back(busy); });
        tap(*model);
        return model;
    }

    static std::string bytes(const AudioBytes& b, std::size_t from, std::size_t to) {
        return std::string(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
    }
};

// A buffer of exactly 15 s stays; the next capture buffer takes it past 480,000 bytes and the
// whole of it leaves as one chunk, byte for byte.
TEST_F(LiveTranscriptionTest, AChunkLeavesOnlyOnceTheBufferPassesFifteenSeconds) {
    speechServer.script({SpeechServer::transcript("I went for a walk.")});
    auto model = startedModel();
    ASSERT_TRUE(model->audioData());
    const AudioBytes audio = pcm16k(15.1);

    feed(*model, AudioBytes(audio.begin(), audio.begin() + 480'000));
    loop.runUntilIdle();
    EXPECT_EQ(speechServer.requestCount(), 0u);
    EXPECT_EQ(model->audioData()->size(), 480'000u);
    EXPECT_FALSE(model->isGettingTranscription().value());

    model->processSampleData(AudioBytes(audio.begin() + 480'000, audio.begin() + 480'320));
    EXPECT_TRUE(model->isGettingTranscription().value());
    EXPECT_TRUE(model->audioData()->empty());
    loop.runUntilIdle();

    ASSERT_EQ(speechServer.requestCount(), 1u);
    EXPECT_EQ(speechServer.audios()[0], bytes(audio, 0, 480'320));
    EXPECT_EQ(entryModel->entry.transcription, "I went for a walk.");
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, false}));
}

// The save sends what is left only when it holds more than one second (32,000 bytes); the entry
// model then waits for the flag and finds the final transcript, even once the screen is gone.
TEST_F(LiveTranscriptionTest, TheSaveSendsTheRestOnlyAboveOneSecond) {
    speechServer.script({SpeechServer::transcript("Short rest.")});
    struct Case {
        std::size_t rest;
        std::size_t requests;
    };
    for (const Case c : {Case{32'000, 0}, Case{32'001, 1}}) {
        SCOPED_TRACE(c.rest);
        entryModel = std::make_shared<recordingtest::TestEntryModel>();
        auto model = makeModel();
        tap(*model);
        const std::size_t before = speechServer.requestCount();
        AudioBytes rest = pcm16k(1.1);
        rest.resize(c.rest);
        feed(*model, rest);

        model->saveRecording();
        EXPECT_EQ(model->isGettingTranscription().value(), c.requests == 1);
        EXPECT_EQ(entryModel->transcriptReady, c.requests == 0);
        model.reset();  // the screen closes; the reply still reaches the entry
        loop.runUntilIdle();

        ASSERT_EQ(speechServer.requestCount() - before, c.requests);
        EXPECT_TRUE(entryModel->transcriptReady);
        EXPECT_EQ(entryModel->finalTranscript, c.requests ? "Short rest." : "");
        if (c.requests) {
            EXPECT_EQ(speechServer.audios().back().size(), c.rest);
        }
    }
}

// Three chunks in flight at once, answered last first, the middle one failing: the transcript
// holds the first and the third text in chunk order, and the busy flag stays set until the last
// reply is in.
TEST_F(LiveTranscriptionTest, RepliesInReverseOrderStillGiveTheTranscriptInChunkOrder) {
    const AudioBytes audio = pcm16k(45.3);
    const std::size_t chunk = 480'100;  // what each chunk holds with 100-byte capture buffers
    const std::string first = bytes(audio, 0, chunk), second = bytes(audio, chunk, 2 * chunk),
                      third = bytes(audio, 2 * chunk, 3 * chunk);
    speechServer.respond([&](const std::string& a) {
        if (a == first) return SpeechServer::transcript("I walked to the river. ");
        if (a == second) return SpeechServer::failure();
        return SpeechServer::transcript("Then it rained.");
    });
    // The third answer goes out at once, the second after the app has the third, the first last.
    speechServer.holdWhile([&](const std::string& a) { return a == first ? 2 : a == second ? 1 : 0; });

    auto model = startedModel();
    feed(*model, AudioBytes(audio.begin(), audio.begin() + 3 * chunk), 100);
    EXPECT_EQ(model->audioData()->size(), 0u);
    loop.runUntilIdle();

    ASSERT_EQ(speechServer.requestCount(), 3u);
    EXPECT_EQ(entryModel->transcripts, (std::vector<std::string>{"I walked to the river. Then it rained."}));
    EXPECT_EQ(model->allResponse(), "I walked to the river. Then it rained.");
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, true, true, false}));
    EXPECT_TRUE(printed("SpeechRecognitionService Error = "));
}

// Successive chunks' transcripts are joined with one space unless one side brings its own
// whitespace; a text added between them (the restart blank) goes in as it is.
TEST_F(LiveTranscriptionTest, ChunkTranscriptsJoinWithOneSpaceWhereNeitherBringsOne) {
    struct Case {
        std::string first, second;
        bool restartBlank;
        std::string joined;
    };
    const Case cases[] = {
        {"I am grateful", "I walked home.", false, "I am grateful I walked home."},
        {"I am grateful ", "I walked home.", false, "I am grateful I walked home."},
        {"I am grateful", " I walked home.", false, "I am grateful I walked home."},
        {"Before the pause", "after it", true, "Before the pause after it"},
        {"", "Only words", false, "Only words"},
        {"Only words", "", false, "Only words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + "|" + c.second);
        auto live = LiveTranscription::create(loop, speech, console);
        std::string heard;
        live->setTranscriptHandler([&](const std::string& all) { heard = all; });
        const std::string firstAudio = "first-chunk", secondAudio = "second-chunk";
        speechServer.respond([&](const std::string& a) {
            return SpeechServer::transcript(a == firstAudio ? c.first : c.second);
        });
        live->resetBuffer();
        live->append(AudioBytes(firstAudio.begin(), firstAudio.end()));
        live->sendBuffer();
        loop.runUntilIdle();
        if (c.restartBlank) live->appendText(" ");
        live->append(AudioBytes(secondAudio.begin(), secondAudio.end()));
        live->sendBuffer();
        loop.runUntilIdle();
        EXPECT_EQ(live->allResponse(), c.joined);
        EXPECT_EQ(heard, c.joined);
    }
}

// The 270-second buffer tick sends what it holds instead of dropping it, and a pause sends the
// rest: everything the microphone gave while recording reaches the speech service, in order.
// While paused the tick no longer runs.
TEST_F(LiveTranscriptionTest, TheBufferTickSendsItsAudioAndStopsWithTheRecording) {
    audiotest::writeTone(documents / "voice.wav", 10, 16000, 440);
    auto file = audiotest::fileBytes(documents / "voice.wav");
    const std::string once(file.begin() + 44, file.end());
    speechServer.script({SpeechServer::transcript("words ")});
    auto mic = platform::audio::WavFileMicrophone::open(loop, audio->input(), documents / "voice.wav",
                                                        {.tick = 20ms, .atEnd = platform::audio::WavFileMicrophone::AtEnd::repeat});

    auto model = startedModel();
    mic->start();
    loop.advance(269s);
    EXPECT_EQ(speechServer.requestCount(), 17u);
    loop.advance(1s);
    ASSERT_EQ(speechServer.requestCount(), 18u);
    EXPECT_LT(speechServer.audios().back().size(), LiveTranscription::chunkSize);

    loop.advance(10s);
    tap(*model);  // pause
    mic->stop();
    const std::size_t sentByPause = speechServer.requestCount();
    EXPECT_EQ(sentByPause, 19u);
    feed(*model, pcm16k(2));  // something for a tick that still ran to find
    loop.advance(600s);
    EXPECT_EQ(speechServer.requestCount(), sentByPause);
    EXPECT_EQ(model->audioData()->size(), 64'000u);

    std::string sent;
    for (const auto& a : speechServer.audios()) sent += a;
    ASSERT_FALSE(sent.empty());
    std::string expected;
    while (expected.size() < sent.size()) expected += once;
    EXPECT_GT(sent.size(), 279u * 32'000u);
    EXPECT_TRUE(sent == expected.substr(0, sent.size())) << "audio was dropped or reordered";
}

// The app coming back while recording sends the buffer; while paused it only clears it.
TEST_F(LiveTranscriptionTest, BecomingActiveSendsWhatIsBufferedWhileRecording) {
    speechServer.script({SpeechServer::transcript("before the break ")});
    auto model = startedModel();
    feed(*model, pcm16k(5));
    notifications->post(RecordViewModel::didBecomeActiveNotification);
    EXPECT_TRUE(model->audioData()->empty());
    loop.runUntilIdle();
    ASSERT_EQ(speechServer.requestCount(), 1u);
    EXPECT_EQ(speechServer.audios()[0].size(), 160'000u);

    tap(*model);
    feed(*model, pcm16k(0.5));
    notifications->post(RecordViewModel::didBecomeActiveNotification);
    loop.runUntilIdle();
    EXPECT_EQ(speechServer.requestCount(), 1u);
    EXPECT_TRUE(model->audioData()->empty());
}

// Speech pulses the record button at most once a second; silence never does.
TEST_F(LiveTranscriptionTest, SpeechPulsesTheRecordButtonAtMostOnceASecond) {
    struct Case {
        const char* name;
        float amplitude;
        bool pulses;
    };
    for (const Case c : {Case{"speech", 0.5f, true}, Case{"silence", 0.0f, false}}) {
        SCOPED_TRACE(c.name);
        audiotest::writeWav(documents / "mic.wav", audiotest::tone(4, 48000, 300, c.amplitude), 48000);
        auto mic = microphone(documents / "mic.wav");
        auto model = makeModel();
        std::vector<std::chrono::nanoseconds> pulseStarts;
        auto watch = model->isPulslating.subscribe([&](bool on) {
            if (on) pulseStarts.push_back(clock->monotonicNow().time_since_epoch());
        });
        tap(*model);
        mic->start();
        loop.advance(3500ms);
        tap(*model);
        mic->stop();
        loop.advance(2s);

        if (!c.pulses) {
            EXPECT_TRUE(pulseStarts.empty());
            continue;
        }
        ASSERT_GE(pulseStarts.size(), 3u);
        EXPECT_LE(pulseStarts.size(), 4u);
        for (std::size_t i = 1; i < pulseStarts.size(); ++i) EXPECT_GE(pulseStarts[i] - pulseStarts[i - 1], 1s);
        EXPECT_FALSE(model->isPulslating.value());
        EXPECT_TRUE(model->isPulselatingFinished());
    }
}

}  // namespace
