// The reaction push: its payload, the request the push service gets (loopback server), and every
// case that sends nothing; the address and the key never reach the console.

#include "ShellFixture.h"

#include "Tovrenna/app/PushNotificationSender.h"
#include "platform/json/Parser.h"

using namespace tovrenna;
using namespace tovrenna::testing;
using Operation = cloud::FaultInjectingDocumentStore::Operation;

namespace {

// Ties three parties together: `reacting` is the user who reacts, "author" owns the entry and
// would receive the push, and the loopback server stands in for the push service.
struct PushNotificationSenderTest : ShellFixture {
    std::optional<User> reacting;
    std::unique_ptr<PushNotificationSender> sender;

    void SetUp() override {
        ShellFixture::SetUp();
        User mia;
        mia.userID = "reacting";
        mia.firstName = "mia";
        mia.lastName = "kline";
        mia.location = "Berlin, Germany";
        reacting = mia;
        // The callback reads `reacting` when it is called, not now, and it captures this fixture,
        // so the sender must not outlive it. The base SetUp has to run first because `store` and
        // `push` come from there.
        sender = std::make_unique<PushNotificationSender>(store->services(), push, [this] { return reacting; });
        server.on("POST", "/fcm/send", {ScriptedReply::json(R"({"multicast_id":1,"success":1,"failure":0})")});
    }

    // `userFK` matches the ids that author() writes. With `dated` false, `inspirationDate` stays
    // unset and the payload's third argument becomes null.
    JournalEntry entry(bool dated = true) {
        JournalEntry e;
        e.journalEntryID = "E1";
        e.userFK = "author";
        if (dated) e.inspirationDate = utc(2024, 3, 5, 10);
        return e;
    }
    // No preference means no document at all. For the token, nullopt leaves the field out while an
    // empty string stores an empty one, so both can be tested. The user document's id is "A1" but
    // its UserID is "author".
    void author(std::optional<json::Object> preference, std::optional<std::string> token = std::string("author-token")) {
        if (preference) put("NotificationPreference", "author", *preference);
        json::Object user{{"UserID", "author"}, {"Key", "A1"}};
        if (token) user.set("FcmToken", *token);
        put("Users", "A1", user);
    }
    // The documents outlive TearDown/SetUp within one test: clear the author's.
    void clearAuthor() {
        run(sqlite->remove("Users", "A1"));
        run(sqlite->remove("NotificationPreference", "author"));
    }
    // Waits for the whole send, so a test can look at the server's requests and the console right
    // afterwards.
    void react(const JournalEntry& e) {
        run(sender->send(e, sender->reactionPayload(reacting, e, "THANK_YOU_KEY")));
    }
    // Searches the whole console text, so in the looping tests it also covers what earlier cases
    // printed.
    void expectNothingLeaks() {
        const std::string text = consoleText();
        EXPECT_EQ(text.find(pushKey), std::string::npos) << text;
        EXPECT_EQ(text.find(server.url()), std::string::npos) << text;
        EXPECT_EQ(text.find("author-token"), std::string::npos) << text;
    }
};

// Only the community switch varies. The other two stay on, so a skipped push can be put down to
// that switch alone.
json::Object allOn(bool community = true) {
    return {{"communityEncouragement", community}, {"wellnessCheckIns", true}, {"gratitudeHourUpcomingEvents", true}};
}

}  // namespace

TEST_F(PushNotificationSenderTest, ThePayloadNamesTheReactionAndTheReactingUser) {
    // The initials come from "mia" and "kline", giving "MK". The place carries its own trailing
    // space, so a user without a location leaves no double space in the finished sentence.
    json::Object payload = sender->reactionPayload(reacting, entry(), "THANK_YOU_KEY");
    EXPECT_EQ(payload.find("body_loc_key")->asString(), "THANK_YOU_KEY");
    const json::Array& args = payload.find("body_loc_args")->asArray();
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], json::Value("MK"));
    EXPECT_EQ(args[1], json::Value("from Berlin, Germany "));
    EXPECT_TRUE(args[2].isString());
    EXPECT_EQ(payload.find("title")->asString(), "Tovrenna \xF0\x9F\x92\x9B");
    EXPECT_EQ(payload.find("sound")->asString(), "default");

    // Without a last name there are no initials at all, not a lone "M". Missing values still fill
    // their places in the array, since the text picks its arguments by position.
    User noLast = *reacting;
    noLast.lastName.reset();
    noLast.location.reset();
    json::Object bare = sender->reactionPayload(noLast, entry(false), "I_KNOW_KEY");
    const json::Array& bareArgs = bare.find("body_loc_args")->asArray();
    EXPECT_EQ(bareArgs[0], json::Value(""));
    EXPECT_EQ(bareArgs[1], json::Value(""));
    EXPECT_TRUE(bareArgs[2].isNull());
}

// Author without a preference document (never opened the settings): the push is sent, with the
// body and headers the push service expects.
TEST_F(PushNotificationSenderTest, TheRequestCarriesTheBodyAndTheKey) {
    author(std::nullopt);
    react(entry());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/fcm/send");
    EXPECT_EQ(request.header("Authorization"), std::string("key=") + pushKey);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    json::Object body = json::parseObject(request.body);
    EXPECT_EQ(body.find("to")->asString(), "author-token");
    // The payload is built again from equal inputs and compared whole, so an added or lost field
    // fails here too.
    EXPECT_EQ(*body.find("notification"), json::Value(sender->reactionPayload(reacting, entry(), "THANK_YOU_KEY")));
    EXPECT_TRUE(printed("Push notification success: 1 failure: 0"));
    expectNothingLeaks();
}

// Every case that must send nothing, and what each prints.
TEST_F(PushNotificationSenderTest, SkipCasesSendNothing) {
    // `arrange` runs after the reset and writes what its case needs. A missing `line` means no
    // particular line is looked for, not that the console stays silent.
    struct Case {
        const char* name;
        std::function<void(PushNotificationSenderTest&)> arrange;
        std::optional<std::string> line;  // a line the console must hold
    };
    const Case cases[] = {
        {"community switch off", [](auto& t) { t.author(allOn(false)); }, "Community notification is disabled by user"},
        {"undecodable preference", [](auto& t) { t.author(json::Object{{"communityEncouragement", "yes"}}); },
         std::nullopt},
        {"unreadable preference",
         [](auto& t) {
             t.author(allOn());
             // The preference is read by document id, so the failing get hits that read; the user
             // lookup is a query and has its own case.
             t.documents->failNext(Operation::get, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
         },
         std::nullopt},
        {"users query fails",
         [](auto& t) {
             t.author(allOn());
             // The preference is readable and on, so the send gets past it and fails at the user
             // lookup.
             t.documents->failNext(Operation::query, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
         },
         "Error in Sending Push Notification offline"},
        {"no such user", [](auto& t) { t.put("NotificationPreference", "author", allOn()); }, std::nullopt},
        {"no token", [](auto& t) { t.author(allOn(), std::nullopt); },
         "Push notification not sent: the receiver has no push token"},
        {"empty token", [](auto& t) { t.author(allOn(), std::string()); },
         "Push notification not sent: the receiver has no push token"},
        {"push settings unset",
         [](auto& t) {
             t.author(allOn());
             // The configuration is installed without push settings filled in, so the send stops
             // there although the author has a token and every switch on.
             ServiceConfig c = t.config();
             ServiceConfig::install(std::move(c));
         },
         "Push notification not sent: pushEndpointURL and pushServerKey are not both configured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest has already called SetUp once and will call TearDown at the end, so tearing
        // down first keeps the calls paired.
        TearDown();
        SetUp();  // the loopback server and the console live on: count from here
        const std::size_t before = server.requests().size();
        clearAuthor();
        // Must follow clearAuthor(): "no such user" writes only a preference, and a user document
        // left by an earlier case would let the push go out.
        c.arrange(*this);
        react(entry());
        EXPECT_EQ(server.requests().size(), before);
        if (c.line) {
            EXPECT_TRUE(printed(*c.line)) << consoleText();
        }
        // The suffix matches both "undecodable preference" and "unreadable preference", which
        // share this error prefix.
        if (std::string(c.name).ends_with("able preference")) {
            EXPECT_NE(consoleText().find("PushNotificationSender Error:"), std::string::npos) << consoleText();
        }
        expectNothingLeaks();
    }
}

// A failing or non-JSON reply is one line that names neither the address nor the key.
TEST_F(PushNotificationSenderTest, FailingRepliesAreOneLine) {
    struct Case {
        ScriptedReply reply;
        const char* line;
    };
    // The third reply is valid JSON whose `success` is text instead of a number; it prints
    // nothing, hence the null line.
    for (const Case& c : {Case{ScriptedReply::text("server error", 500), "Error in Sending Push Notification: the push service answered 500"},
                          Case{ScriptedReply::text("<html>", 200), "Error in Sending Push Notification: the reply is not JSON"},
                          Case{ScriptedReply::json(R"({"success":"1"})"), nullptr}}) {
        SCOPED_TRACE(c.reply.body);
        TearDown();
        SetUp();  // the loopback server and the console live on: count from here
        // SetUp scripts a successful reply for this same path, so the case's own reply is set
        // after it.
        server.on("POST", "/fcm/send", {c.reply});
        const std::size_t before = server.requests().size();
        const std::size_t printedBefore = console->lines().size();
        clearAuthor();
        author(allOn());
        react(entry());
        EXPECT_EQ(server.requests().size(), before + 1);
        auto lines = console->lines();
        // Keeps only the lines added since the mark: with 12 before and 13 now, `fresh` holds one.
        // Comparing the whole vector makes an extra line fail as well as a missing one.
        std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(printedBefore), lines.end());
        EXPECT_EQ(fresh, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        expectNothingLeaks();
    }
}
