/*
 * Exercises the sentiment call from its address and JSON body to the pair of texts it returns,
 * score first and magnitude second. Failures never surface as exceptions from analyzeSentiment in
 * these tests: they come back as zeros, whose spelling tells a failed request from an unusable
 * reply. Building the address is a separate step that reads the settings and can throw. The last
 * test checks the rounding and number formatting without a server.
 */
#include "Tovrenna/services/GoogleNaturalLanguageParser.h"

#include "ServicesFixture.h"

#include "platform/json/Parser.h"

#include <cmath>

using namespace tovrenna;
using namespace tovrenna::testing;
namespace json = platform::json;
using test_support::ScriptedReply;

namespace {
// The colon belongs to the path and is not escaped, as the comparison with the received path
// shows.
const char* sentimentPath = "/v1/documents:analyzeSentiment";
using Texts = std::pair<std::string, std::string>;
}  // namespace

using GoogleNaturalLanguageParserTest = ServicesFixture;

TEST_F(GoogleNaturalLanguageParserTest, SendsTheTextAsAPlainDocument) {
    // The two numbers are also what the log is searched for below, so they have to differ from the
    // text that is logged on purpose.
    server.on("POST", sentimentPath, {ScriptedReply::json(R"({"documentSentiment":{"score":0.1,"magnitude":0.2}})")});
    GoogleNaturalLanguageParser parser(GoogleNaturalLanguageParser::sentimentURL(), console);
    run(parser.analyzeSentiment("I feel \"fine\" & calm ☀"));
    // An empty text is still sent, with empty content, and is not answered locally.
    run(parser.analyzeSentiment(""));

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, sentimentPath);
    EXPECT_EQ(seen[0].query, std::string("key=") + cloudKey);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("X-Ios-Bundle-Identifier"), "org.tovrenna.app");
    // The body is parsed before it is compared, so the way quotes or the sun sign are escaped does
    // not matter.
    EXPECT_EQ(json::parse(seen[0].body),
              json::Value(json::Object{{"encodingType", "UTF8"},
                                       {"document", json::Object{{"type", "PLAIN_TEXT"}, {"content", "I feel \"fine\" & calm ☀"}}}}));
    EXPECT_EQ(json::parse(seen[1].body).asObject().find("document")->asObject().find("content")->asString(), "");

    // The user's words, the key and the reply stay out of the log; the prefixes stay.
    const std::string text = consoleText();
    EXPECT_NE(text.find("Text: "), std::string::npos) << text;
    EXPECT_NE(text.find("GoogleNaturalLanguageParser responseData "), std::string::npos) << text;
    EXPECT_NE(text.find("Score and magnitude received"), std::string::npos) << text;
    // A fragment is enough to reveal a leak: "calm" stands for the user's text,
    // "documentSentiment" for the raw reply, and the two numbers for the scores taken from it.
    for (const char* secret : {"calm", cloudKey, "documentSentiment", "0.1", "0.2"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " printed:\n" << text;
}

TEST_F(GoogleNaturalLanguageParserTest, RoundsTheSentimentToOneDecimal) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        Texts texts;
    };
    // A tie moves away from zero: 0.25 gives 0.3 and -0.25 gives -0.3. The two numbers are read
    // independently, so a score sent as text becomes 0.0 while the magnitude beside it stays 0.5.
    // A reply without usable sentiment gives 0.0 for both, whether it is an error object, a list,
    // HTML or empty.
    const std::vector<Case> cases = {
        {"halves up", ScriptedReply::json(R"({"documentSentiment":{"score":0.25,"magnitude":1.04}})"), {"0.3", "1.0"}},
        {"halves away from zero", ScriptedReply::json(R"({"documentSentiment":{"score":-0.25,"magnitude":0}})"), {"-0.3", "0.0"}},
        {"negative zero keeps its sign", ScriptedReply::json(R"({"documentSentiment":{"score":-0.04,"magnitude":3}})"),
         {"-0.0", "3.0"}},
        {"no magnitude", ScriptedReply::json(R"({"documentSentiment":{"score":0.66},"language":"en"})"), {"0.7", "0.0"}},
        {"score not a number", ScriptedReply::json(R"({"documentSentiment":{"score":"0.5","magnitude":0.5}})"), {"0.0", "0.5"}},
        {"no sentiment", ScriptedReply::json(R"({"language":"en"})"), {"0.0", "0.0"}},
        {"sentiment not an object", ScriptedReply::json(R"({"documentSentiment":[0.5]})"), {"0.0", "0.0"}},
        {"error object", ScriptedReply::json(R"({"error":{"code":403,"message":"denied"}})", 403), {"0.0", "0.0"}},
        {"a list", ScriptedReply::json("[]"), {"0.0", "0.0"}},
        {"not JSON", ScriptedReply::text("<html>", 502), {"0.0", "0.0"}},
        {"empty", ScriptedReply::json(""), {"0.0", "0.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", sentimentPath, {c.reply});
        GoogleNaturalLanguageParser parser(GoogleNaturalLanguageParser::sentimentURL());
        EXPECT_EQ(run(parser.analyzeSentiment("text")), c.texts);
    }
    EXPECT_FALSE(std::stod("-0.0") < 0) << "a negative zero is not below zero";
}

TEST_F(GoogleNaturalLanguageParserTest, ARequestThatFailsGivesPlainZeros) {
    for (const std::string& url : {test_support::LoopbackServer::refusedURL() + sentimentPath, std::string("no address")}) {
        SCOPED_TRACE(url);
        GoogleNaturalLanguageParser parser(url, console);
        // A request that gets no reply gives "0", not the "0.0" of a reply without sentiment. Code
        // that compares these texts has to allow for both spellings.
        EXPECT_EQ(run(parser.analyzeSentiment("text")), (Texts{"0", "0"}));
    }
}

TEST_F(GoogleNaturalLanguageParserTest, TheAddressNeedsItsSettings) {
    EXPECT_EQ(GoogleNaturalLanguageParser::sentimentURL(), server.url() + sentimentPath + "?key=" + cloudKey);
    // Only the address needs this setting, so the exception comes from sentimentURL, before a
    // parser exists.
    setSetting(ServiceSetting::languageBaseURL, std::nullopt);
    EXPECT_THROW(GoogleNaturalLanguageParser::sentimentURL(), MissingSettingError);

    // Without a bundle identifier the header goes out empty (seen on the raw bytes: the loopback
    // server drops empty headers).
    resetSettings();
    test_support::RawLoopbackListener listener;
    // These changes have to follow resetSettings, which would undo them, and come before
    // sentimentURL, which reads the base.
    setSetting(ServiceSetting::languageBaseURL, listener.url());
    setSetting(ServiceSetting::bundleIdentifier, std::nullopt);
    auto seen = listener.serveOnce("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    // The reply "{}" has no sentiment, so 0.0 also shows that the request got its answer; a failed
    // one would give "0".
    EXPECT_EQ(run(GoogleNaturalLanguageParser(GoogleNaturalLanguageParser::sentimentURL()).analyzeSentiment("x")),
              (Texts{"0.0", "0.0"}));
    // The line break directly after the colon shows that the header is present with no value, not
    // left out.
    EXPECT_NE(seen.get().find("\r\nX-Ios-Bundle-Identifier:\r\n"), std::string::npos);
}

TEST(SentimentText, IsTheShortestExactDecimal) {
    struct Case {
        double value;
        const char* text;
    };
    // A whole number keeps its ".0", and a negative zero keeps its sign although it compares equal
    // to 0.0. The double nearest 0.15 lies slightly below it, yet the expected result is 0.2: ten
    // times the value comes out as 1.5, which rounds to 2. In the same way 0.95 becomes 9.5, then
    // 10, and so 1.0.
    for (const Case& c : {Case{0.3, "0.3"}, Case{1.0, "1.0"}, Case{-0.0, "-0.0"}, Case{0.0, "0.0"}, Case{-12.5, "-12.5"},
                          Case{roundedToTenth(0.15), "0.2"}, Case{roundedToTenth(-0.04), "-0.0"}, Case{roundedToTenth(0.95), "1.0"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sentimentText(c.value), c.text);
    }
}
