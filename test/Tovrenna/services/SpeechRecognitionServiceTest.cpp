#include "Tovrenna/services/SpeechRecognitionService.h"

#include "ServicesFixture.h"

#include "platform/json/Codec.h"
#include "platform/json/Parser.h"
#include "platform/net/Response.h"

using namespace tovrenna;
using namespace tovrenna::testing;
namespace json = platform::json;
namespace net = platform::net;
using test_support::ScriptedReply;

namespace {

const char* recognizePath = "/v1/speech:recognize";

std::string result(const std::string& alternatives, const char* extra = R"(,"resultEndTime":"1.5s","languageCode":"en-us")") {
    return R"({"alternatives":[)" + alternatives + "]" + extra + "}";
}

std::string reply(const std::string& results) {
    return R"({"results":[)" + results + R"(],"totalBilledTime":"15s","requestId":"R1"})";
}

}  // namespace

using SpeechRecognitionServiceTest = ServicesFixture;

TEST_F(SpeechRecognitionServiceTest, SendsTheAudioWithTheRecognitionConfig) {
    server.on("POST", recognizePath, {ScriptedReply::json(reply(""))});
    auto service = SpeechRecognitionService::create(console);
    service->setSampleRate(44100);
    run(service->recognize(std::string("\x01\x00\xff\x7f\x80", 5)));
    service->setSampleRate(16000);
    run(service->recognize(""));

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, recognizePath);
    EXPECT_EQ(seen[0].query, std::string("key=") + cloudKey);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    const json::Value expected = json::Object{
        {"config", json::Object{{"encoding", "LINEAR16"},
                                {"sampleRateHertz", 44100},
                                {"languageCode", "en-US"},
                                {"maxAlternatives", 30},
                                {"alternativeLanguageCodes", json::Array{"en-GB", "zh", "en-IN", "es-US", "ru"}},
                                {"enableWordTimeOffsets", true},
                                {"enableAutomaticPunctuation", true}}},
        {"audio", json::Object{{"content", "AQD/f4A="}}},
    };
    EXPECT_EQ(json::parse(seen[0].body), expected);
    // The key order is the writer's; what matters is the members, and the integer types.
    json::Value second = json::parse(seen[1].body);
    EXPECT_EQ(second.asObject().find("config")->asObject().find("sampleRateHertz")->asInt(), 16000);
    EXPECT_EQ(*second.asObject().find("audio"), json::Value(json::Object{{"content", ""}}));

    const std::string text = consoleText();
    EXPECT_NE(text.find("SPEACH TO TEXT RESPONSE "), std::string::npos);
    EXPECT_EQ(text.find(cloudKey), std::string::npos) << text;
}

TEST_F(SpeechRecognitionServiceTest, JoinsTheFirstAlternativeOfEachResult) {
    struct Case {
        const char* name;
        std::string body;
        std::string transcript;
    };
    const std::string a = R"({"transcript":"I went out.","confidence":0.9})";
    const std::string b = R"({"transcript":" It rained","confidence":1,"words":[{"startTime":"0s","endTime":"1s","word":"It"}]})";
    const std::string ignored = R"({"transcript":"IGNORED","confidence":0.1})";
    const std::vector<Case> cases = {
        {"two results", reply(result(a + "," + ignored) + "," + result(b + "," + ignored)), "I went out. It rained"},
        {"second result without alternatives", reply(result(a) + "," + result("")), "I went out."},
        {"no results", reply(""), ""},
        {"unknown members", R"({"results":[],"totalBilledTime":"0s","requestId":"R","speechAdaptationInfo":{}})", ""},
    };
    auto service = SpeechRecognitionService::create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", recognizePath, {ScriptedReply::json(c.body)});
        EXPECT_EQ(run(service->recognize("x")).transcript(), c.transcript);
    }

    server.on("POST", recognizePath, {ScriptedReply::json(reply(result(a) + "," + result(b)))});
    SpeechToTextResponse decoded = run(service->recognize("x"));
    ASSERT_EQ(decoded.results.size(), 2u);
    EXPECT_EQ(decoded.requestID, "R1");
    EXPECT_EQ(decoded.results[0].languageCode, "en-us");
    EXPECT_FALSE(decoded.results[0].alternatives[0].words.has_value());
    ASSERT_TRUE(decoded.results[1].alternatives[0].words.has_value());
    EXPECT_EQ(decoded.results[1].alternatives[0].words->front(), (SpeechToTextWord{"0s", "1s", "It"}));
    EXPECT_EQ(decoded.results[1].alternatives[0].confidence, 1.0);
}

TEST_F(SpeechRecognitionServiceTest, RepliesOfAnotherShapeFailToDecode) {
    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    const std::vector<Case> cases = {
        {"no results", ScriptedReply::json(R"({"totalBilledTime":"0s","requestId":"R"})")},
        {"error object", ScriptedReply::json(R"({"error":{"code":400,"message":"API key not valid"}})", 400)},
        {"alternative without confidence", ScriptedReply::json(reply(result(R"({"transcript":"x"})")))},
        {"result without languageCode", ScriptedReply::json(reply(result(R"({"transcript":"x","confidence":1})", R"(,"resultEndTime":"1s")")))},
        {"word missing a key", ScriptedReply::json(reply(result(R"({"transcript":"x","confidence":1,"words":[{"word":"x"}]})")))},
        {"transcript not text", ScriptedReply::json(reply(result(R"({"transcript":5,"confidence":1})")))},
        {"not JSON", ScriptedReply::text("Service Unavailable", 503)},
        {"empty", ScriptedReply::json("")},
    };
    auto service = SpeechRecognitionService::create(console);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", recognizePath, {c.reply});
        EXPECT_TRUE(holds<json::DecodingError>(failureOf(loop, service->recognize("x"))));
    }
    EXPECT_EQ(consoleText().find("API key not valid"), std::string::npos) << "a reply was printed";
}

TEST_F(SpeechRecognitionServiceTest, TransportFailuresAndMissingSettingsAreThrown) {
    auto service = SpeechRecognitionService::create(console);
    setSetting(ServiceSetting::speechBaseURL, test_support::LoopbackServer::refusedURL());
    EXPECT_TRUE(holds<net::NetworkError>(failureOf(loop, service->recognize("x"))));
    EXPECT_TRUE(console->lines().empty()) << "nothing is printed for a transport failure";

    setSetting(ServiceSetting::cloudAPIKey, std::nullopt);
    auto error = failureOf(loop, service->recognize("x"));
    ASSERT_TRUE(holds<MissingSettingError>(error));
    try {
        std::rethrow_exception(error);
    } catch (const MissingSettingError& e) {
        EXPECT_EQ(e.setting, ServiceSetting::cloudAPIKey);
        EXPECT_NE(std::string(e.what()).find("TOVRENNA_CLOUD_API_KEY"), std::string::npos) << e.what();
    }
}
