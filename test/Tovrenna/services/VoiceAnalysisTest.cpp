#include "Tovrenna/services/APIManager.h"
#include "Tovrenna/services/VoiceAnalysisResponse.h"

#include "ServicesFixture.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace tovrenna;
using namespace tovrenna::testing;
using namespace std::chrono_literals;
namespace json = platform::json;
namespace runtime = platform::runtime;
using test_support::ScriptedReply;

namespace {

ScriptedReply status(const std::string& s) { return ScriptedReply::json(R"({"status":")" + s + R"("})"); }

struct VoiceAnalysisTest : ServicesFixture {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("voice-analysis-" + std::to_string(::getpid()));
    std::filesystem::path audio = folder / "E1.wav";
    std::string audioBytes = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(40, '\x7f');

    void SetUp() override {
        ServicesFixture::SetUp();
        writeAudio();
    }
    void writeAudio() {
        std::filesystem::create_directories(folder);
        std::ofstream(audio, std::ios::binary) << audioBytes;
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        ServicesFixture::TearDown();
    }

    // Seconds of manual time since `start` at which each request to `path` arrived.
    std::vector<double> arrivals(const std::string& path, platform::Date start) const {
        std::vector<double> out;
        for (const auto& r : server.requests(path))
            out.push_back(std::chrono::duration<double>(*r.at - start).count());
        return out;
    }

    // Runs the task, moving the manual clock 100 ms at a time while it sleeps; the seconds it took.
    template <class T>
    double runTimed(runtime::Task<T> task, std::optional<T>& result, std::exception_ptr& error) {
        platform::Date start = clock->now();
        auto handle = runtime::spawn(
            [](runtime::Task<T> t, std::optional<T>& out, std::exception_ptr& err) -> runtime::Task<void> {
                try {
                    out = co_await std::move(t);
                } catch (...) {
                    err = std::current_exception();
                }
            }(std::move(task), result, error),
            loop);
        loop.runUntilIdle();
        for (int step = 0; step < 100 && !handle.isDone(); ++step) loop.advance(100ms);
        EXPECT_TRUE(handle.isDone());
        return std::chrono::duration<double>(clock->now() - start).count();
    }
};

}  // namespace

// Status polls: the second follows the first at once, each later one comes 1 s after the one
// before, and a session that is still processing is polled again.
TEST_F(VoiceAnalysisTest, PollsAtOnceThenOncePerSecond) {
    struct Case {
        const char* name;
        std::vector<ScriptedReply> replies;
        std::vector<double> polls;
        double took;
        std::optional<bool> result;  // empty: the wait fails
    };
    const std::vector<Case> cases = {
        {"success at once", {status("success")}, {0}, 0, true},
        {"failed at once", {status("failed")}, {0}, 0, false},
        {"processing in capitals, then success", {status("PROCESSING"), status("Success")}, {0, 0}, 0, true},
        {"success on the third poll", {status("processing"), status("processing"), status("success")}, {0, 0, 1}, 1, true},
        {"success on the fourth poll",
         {status("processing"), status("processing"), status("processing"), status("success")},
         {0, 0, 1, 2},
         2,
         true},
        {"processing then failed", {status("processing"), status("failed")}, {0, 0}, 1, false},
        {"processing then no status", {status("processing"), ScriptedReply::json("{}")}, {0, 0}, 1, false},
        {"processing then a list", {status("processing"), ScriptedReply::json("[]")}, {0, 0}, 1, false},
        {"processing then not JSON", {status("processing"), ScriptedReply::text("Bad gateway", 502)}, {0, 0}, 0, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string id = "S" + std::to_string(i);
        server.on("GET", "/v2/predict/sessions/" + id, c.replies);
        platform::Date start = clock->now();
        std::optional<bool> result;
        std::exception_ptr error;
        double took = runTimed(APIManager::waitForVoiceAnalysisSession(id), result, error);
        EXPECT_EQ(arrivals("/v2/predict/sessions/" + id, start), c.polls);
        for (const auto& poll : server.requests("/v2/predict/sessions/" + id)) {
            EXPECT_EQ(poll.header("X-API-Key"), voiceKey);
            EXPECT_EQ(poll.header("accept"), "application/json");
        }
        EXPECT_DOUBLE_EQ(took, c.took);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error != nullptr, !c.result.has_value());
    }
}

TEST_F(VoiceAnalysisTest, CancellingStopsThePolling) {
    server.on("GET", "/v2/predict/sessions/S1", {status("processing")});
    std::exception_ptr error;
    auto handle = runtime::spawn([](std::exception_ptr& out) -> runtime::Task<void> {
        try {
            co_await APIManager::waitForVoiceAnalysisSession("S1");
        } catch (...) {
            out = std::current_exception();
        }
    }(error), loop);
    loop.advance(5500ms);
    EXPECT_EQ(server.requests().size(), 7u);  // 0, 0, 1, 2, 3, 4, 5
    handle.cancel();
    loop.advance(10s);
    EXPECT_TRUE(handle.isDone());
    EXPECT_TRUE(holds<runtime::CancelledError>(error));
    EXPECT_EQ(server.requests().size(), 7u);
}

TEST_F(VoiceAnalysisTest, InitiatesASessionPerEntryWithTheSpeakersDetails) {
    server.on("POST", "/v2/initiate", {ScriptedReply::json(R"({"session_id":"S-1","extra":1})")});
    struct Case {
        const char* name;
        VoiceAnalysisSpeaker speaker;
        const char* body;
    };
    for (const Case& c : {Case{"nothing known", {}, R"({"is_initiated":true,"user_id":"E1"})"},
                          Case{"gender only", {std::nullopt, "Female"}, R"({"is_initiated":true,"user_id":"E1","metadata":{"gender":"female"}})"},
                          Case{"age and gender", {34, "Non-Binary"},
                               R"({"is_initiated":true,"user_id":"E1","metadata":{"age":34,"gender":"non-binary"}})"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(APIManager::initiateVoiceAnalysisSession("E1", c.speaker)), "S-1");
        auto r = server.requests().back();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/v2/initiate");
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.header("X-API-Key"), voiceKey);
        EXPECT_EQ(r.header("accept"), "application/json");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_EQ(r.headerCount("Content-Type"), 1u);
    }

    for (const char* reply : {R"({"session_id":42})", R"({"id":"S-1"})", R"(["S-1"])", R"({"session_id":null})"}) {
        SCOPED_TRACE(reply);
        server.on("POST", "/v2/initiate", {ScriptedReply::json(reply)});
        try {
            run(APIManager::initiateVoiceAnalysisSession("E1", {}));
            ADD_FAILURE() << "expected failedToInitiateSession";
        } catch (const VoiceAnalysisAPIError& e) {
            EXPECT_EQ(e.code, VoiceAnalysisAPIError::Code::failedToInitiateSession);
        }
    }
    server.on("POST", "/v2/initiate", {ScriptedReply::json(R"({"session_id":""})")});
    EXPECT_EQ(run(APIManager::initiateVoiceAnalysisSession("E1", {})), "");
}

TEST_F(VoiceAnalysisTest, UploadsTheAudioAsAMultipartForm) {
    server.on("POST", "/v2/predict/depression/sub", {ScriptedReply::json(R"({"status":"processing","detail":"x"})")});
    server.on("POST", "/v2/predict/anxiety/sub", {ScriptedReply::json(R"([1])")});

    auto reply = run(APIManager::uploadVoiceAnalysisAudio(NewVoiceAnalysisEndPoints::predictDepression(audio, "S 1"), console));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, (json::Object{{"status", "processing"}, {"detail", "x"}}));
    EXPECT_EQ(run(APIManager::uploadVoiceAnalysisAudio(NewVoiceAnalysisEndPoints::predictAnxiety(audio, "S2"), console)),
              std::nullopt);

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/v2/predict/depression/sub");
    EXPECT_EQ(seen[1].target, "/v2/predict/anxiety/sub");
    const auto& r = seen[0];
    EXPECT_EQ(r.header("X-API-Key"), voiceKey);
    EXPECT_EQ(r.header("accept"), "application/json");
    EXPECT_TRUE(r.header("Content-Type").starts_with("multipart/form-data; boundary=")) << r.header("Content-Type");
    ASSERT_EQ(r.parts.size(), 2u);
    EXPECT_EQ(r.parts[0].name, "file");
    EXPECT_EQ(r.parts[0].fileName, "E1.wav");
    EXPECT_EQ(r.parts[0].contentType, "audio/wav");
    EXPECT_EQ(r.parts[0].content, audioBytes);
    EXPECT_EQ(r.parts[1].name, "session_id");
    EXPECT_EQ(r.parts[1].fileName, "");
    EXPECT_EQ(r.parts[1].contentType, "");
    EXPECT_EQ(r.parts[1].content, "S 1");

    const std::string text = consoleText();
    EXPECT_NE(text.find("UPLOAD REQUEST POST " + server.url() + "/v2/predict/depression/sub"), std::string::npos) << text;
    EXPECT_EQ(text.find("detail"), std::string::npos) << "the reply body was printed:\n" << text;
    EXPECT_EQ(text.find(voiceKey), std::string::npos) << "the key was printed:\n" << text;
}

// Ids become one path segment each, whatever they hold.
TEST_F(VoiceAnalysisTest, EncodesIdsAsOnePathSegment) {
    server.on("GET", "/v2/predict/sessions/S%2F1%20%3F%23", {status("success")});
    EXPECT_TRUE(run(APIManager::waitForVoiceAnalysisSession("S/1 ?#")));
    server.on("GET", "/v2/predict/users/%2E%2E", {ScriptedReply::json("[]")});
    run(APIManager::getVoiceAnalysis("..", console));
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/v2/predict/sessions/S%2F1%20%3F%23");
    EXPECT_EQ(seen[1].target, "/v2/predict/users/%2E%2E");
}

// The upload's status decides: exactly "processing" polls, "success" in any case succeeds at once.
TEST_F(VoiceAnalysisTest, AnalyzeVoiceJudgesTheUploadReply) {
    struct Case {
        const char* name;
        ScriptedReply upload;
        bool result;
        std::size_t polls;
    };
    const std::vector<Case> cases = {
        {"processing polls", status("processing"), true, 2},
        {"Processing with a capital does not poll", status("Processing"), false, 0},
        {"SUCCESS in capitals", status("SUCCESS"), true, 0},
        {"success from a failing status", ScriptedReply::json(R"({"status":"success"})", 500), true, 0},
        {"other status", status("queued"), false, 0},
        {"no status", ScriptedReply::json("{}"), false, 0},
        {"status not text", ScriptedReply::json(R"({"status":1})"), false, 0},
        {"a list", ScriptedReply::json(R"([{"status":"success"}])"), false, 0},
        {"not JSON", ScriptedReply::text("<html>oops</html>", 500), false, 0},
        {"empty", ScriptedReply::json("", 200), false, 0},
    };
    server.on("POST", "/v2/initiate", {ScriptedReply::json(R"({"session_id":"S1"})")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", "/v2/predict/depression/sub", {c.upload});
        server.on("GET", "/v2/predict/sessions/S1", {status("PROCESSING"), status("success")});
        std::size_t before = server.requests("/v2/predict/sessions/S1").size();
        std::optional<bool> result;
        std::exception_ptr error;
        runTimed(APIManager::analyzeVoice(VoiceAnalysisKind::depression, "E1", audio, {}, console), result, error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(server.requests("/v2/predict/sessions/S1").size() - before, c.polls);
    }
    EXPECT_NE(consoleText().find("IS SESSION COMPLETED true processing"), std::string::npos) << consoleText();
}

TEST_F(VoiceAnalysisTest, AnalyzeVoicePrintsAFailureAndGivesFalse) {
    struct Case {
        const char* name;
        VoiceAnalysisKind kind;
        std::function<void()> arrange;
        const char* printed;
    };
    const std::vector<Case> cases = {
        {"numeric session id", VoiceAnalysisKind::depression,
         [&] { server.on("POST", "/v2/initiate", {ScriptedReply::json(R"({"session_id":7})")}); },
         "FAILED TO FETCH VOICE ANALYSIS FOR Depression "},
        {"initiate not JSON", VoiceAnalysisKind::anxiety,
         [&] { server.on("POST", "/v2/initiate", {ScriptedReply::text("no")}); },
         "FAILED TO FETCH VOICE ANALYSIS FOR Anxiety "},
        {"service unreachable", VoiceAnalysisKind::anxiety,
         [&] { setSetting(ServiceSetting::voiceAnalysisBaseURL, test_support::LoopbackServer::refusedURL() + "/v2"); },
         "FAILED TO FETCH VOICE ANALYSIS FOR Anxiety "},
        {"missing file", VoiceAnalysisKind::depression,
         [&] {
             server.on("POST", "/v2/initiate", {ScriptedReply::json(R"({"session_id":"S1"})")});
             std::filesystem::remove(audio);
         },
         "FAILED TO FETCH VOICE ANALYSIS FOR Depression "},
        {"key not configured", VoiceAnalysisKind::depression,
         [&] { setSetting(ServiceSetting::voiceAnalysisAPIKey, std::nullopt); },
         "FAILED TO FETCH VOICE ANALYSIS FOR Depression the setting voiceAnalysisAPIKey is not configured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console->clear();
        c.arrange();
        EXPECT_FALSE(run(APIManager::analyzeVoice(c.kind, "E1", audio, {}, console)));
        EXPECT_NE(consoleText().find(c.printed), std::string::npos) << consoleText();
        resetSettings();
        writeAudio();
    }
}

TEST_F(VoiceAnalysisTest, ReadsThePredictionsOfAnEntry) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::vector<std::int64_t> phq, gad;
        bool printsFailure;
    };
    const std::vector<Case> cases = {
        {"both kinds",
         ScriptedReply::json(R"([{"model_category":"Anxiety","predicted_score":"[1, 2]","status":"success"},
                                 {"model_category":"DEPRESSION","predicted_score":"[1, 0, 3]","is_calibrated":true}])"),
         {1, 0, 3}, {1, 2}, false},
        {"first of two depression records",
         ScriptedReply::json(R"([{"model_category":"depression","predicted_score":"[2]"},
                                 {"model_category":"depression","predicted_score":"[3]"}])"),
         {2}, {}, false},
        {"nulls and unknown keys",
         ScriptedReply::json(R"([{"model_category":null,"predicted_score":null,"other":{}},
                                 {"model_category":"anxiety","predicted_score":"3,3,3,3,3,3,3"}])"),
         {}, {3, 3, 3, 3, 3, 3, 3}, false},
        {"from a failing status", ScriptedReply::json(R"([{"model_category":"anxiety","predicted_score":"1"}])", 500), {}, {1}, false},
        {"score as a number", ScriptedReply::json(R"([{"model_category":"depression","predicted_score":5}])"), {}, {}, true},
        {"an object", ScriptedReply::json(R"({"detail":"not found"})", 404), {}, {}, true},
        {"not JSON", ScriptedReply::text("Internal Server Error", 500), {}, {}, true},
        {"empty", ScriptedReply::json(""), {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console->clear();
        server.on("GET", "/v2/predict/users/E1", {c.reply});
        VoiceAnalysisData data = run(APIManager::getVoiceAnalysis("E1", console));
        EXPECT_EQ(data, (VoiceAnalysisData{c.phq, c.gad, false, false}));
        const auto read = server.requests("/v2/predict/users/E1").back();
        EXPECT_EQ(read.header("X-API-Key"), voiceKey);
        EXPECT_EQ(read.header("accept"), "application/json");
        EXPECT_EQ(consoleText().find("Failed to fetch voice analysis for E1 ") != std::string::npos, c.printsFailure)
            << consoleText();
    }
}

TEST_F(VoiceAnalysisTest, RunsBothKindsThenReadsThePredictions) {
    server.on("POST", "/v2/initiate", {ScriptedReply::json(R"({"session_id":"S1"})"), ScriptedReply::json(R"({"session_id":"S2"})")});
    server.on("POST", "/v2/predict/depression/sub", {status("processing")});
    server.on("POST", "/v2/predict/anxiety/sub", {ScriptedReply::json(R"({"status":"failed","secret":"RAW-REPLY"})")});
    for (const char* id : {"S1", "S2"})
        server.on("GET", std::string("/v2/predict/sessions/") + id, {status("processing"), status("processing"), status("success")});
    server.on("GET", "/v2/predict/users/E1",
              {ScriptedReply::json(R"([{"model_category":"depression","predicted_score":"[1, 0, 3]"}])")});

    std::optional<VoiceAnalysisData> data;
    std::exception_ptr error;
    runTimed(APIManager::runVoiceAnalysis(audio, "E1", {29, "Male"}, console), data, error);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, (VoiceAnalysisData{{1, 0, 3}, {}, false, false}));
    EXPECT_EQ(server.requests("/v2/initiate").size(), 2u);
    EXPECT_EQ(server.requests("/v2/predict/depression/sub").size(), 1u);
    EXPECT_EQ(server.requests("/v2/predict/anxiety/sub").size(), 1u);
    EXPECT_EQ(server.requests("/v2/predict/users/E1").size(), 1u);
    EXPECT_EQ(server.requests().back().path, "/v2/predict/users/E1") << "predictions are read after both kinds end";

    const std::string text = consoleText();
    EXPECT_NE(text.find("Anxiety RESULT false\nDepression RESULT true\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("RAW-REPLY"), std::string::npos) << text;
    EXPECT_EQ(text.find(voiceKey), std::string::npos) << text;
}

TEST_F(VoiceAnalysisTest, ACancelledRunEndsCancelledWithoutReadingPredictions) {
    server.on("POST", "/v2/initiate", {ScriptedReply::json(R"({"session_id":"S1"})")});
    server.on("POST", "/v2/predict/depression/sub", {status("processing")});
    server.on("POST", "/v2/predict/anxiety/sub", {status("processing")});
    server.on("GET", "/v2/predict/sessions/S1", {status("processing")});
    std::exception_ptr error;
    auto handle = runtime::spawn([](std::filesystem::path a, std::shared_ptr<platform::cloud::CapturingConsole> c,
                                    std::exception_ptr& out) -> runtime::Task<void> {
        try {
            co_await APIManager::runVoiceAnalysis(a, "E1", {}, c);
        } catch (...) {
            out = std::current_exception();
        }
    }(audio, console, error), loop);
    loop.advance(3s);
    handle.cancel();
    loop.advance(3s);
    EXPECT_TRUE(handle.isDone());
    EXPECT_TRUE(holds<runtime::CancelledError>(error));
    EXPECT_TRUE(server.requests("/v2/predict/users/E1").empty());
}

TEST(VoiceAnalysisResponse, ReadsOneDigitPerQuestion) {
    struct Case {
        std::optional<std::string> text;
        std::vector<std::int64_t> digits;
    };
    for (const Case& c : {Case{"[1, 0, 3]", {1, 0, 3}}, Case{"12", {1, 2}}, Case{"", {}}, Case{std::nullopt, {}},
                          Case{"1,2,3,4,5,6,7,8,9", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, Case{"[-1.5, x]", {1, 5}},
                          Case{"٣", {}}}) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        VoiceAnalysisResponse r;
        r.predictedScore = c.text;
        EXPECT_EQ(r.predictedScoreDigits(), c.digits);
    }
}

TEST(VoiceAnalysisSpeaker, ComesFromTheSignedInUser) {
    platform::text::Calendar utc;
    const platform::Date now = *utc.date({.year = 2024, .month = 6, .day = 15});
    User user;
    EXPECT_EQ(VoiceAnalysisSpeaker::of(std::nullopt, now, utc), VoiceAnalysisSpeaker{});
    user.gender = "Female";
    EXPECT_EQ(VoiceAnalysisSpeaker::of(user, now, utc), (VoiceAnalysisSpeaker{std::nullopt, "Female"}));
    user.birthDate = *utc.date({.year = 1990, .month = 6, .day = 16});
    EXPECT_EQ(VoiceAnalysisSpeaker::of(user, now, utc), (VoiceAnalysisSpeaker{33, "Female"}));
}
