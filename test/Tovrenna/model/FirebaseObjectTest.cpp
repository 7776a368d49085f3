/*
 * Tests the generic layer that moves typed records in and out of a document store: fetching one,
 * fetching many, listening to a query, and writing by merge or replace. Records go in as JSON
 * through put or through the functions under test, and are read back either decoded or in their
 * stored form. The tests use two views of the same data, the plain store sqlite and the wrapper
 * documents, which can inject failures and count calls. Listener results arrive when the loop
 * runs, so those tests drain it before they compare.
 */
#include "Tovrenna/model/FirebaseObject.h"

#include "AppServicesFixture.h"
#include "Tovrenna/model/AppVersion.h"
#include "Tovrenna/model/EmojiPredictions.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/model/User.h"

#include "platform/json/Writer.h"

#include <gtest/gtest.h>

namespace tovrenna::testing {
namespace {

using Op = cloud::FaultInjectingDocumentStore::Operation;

// Builds the document with the record's own encoder, so it decodes again and a test can spoil or
// extend it from a known good state.
json::Object userDocument(std::string userID, std::string key) {
    User user;
    user.userID = std::move(userID);
    user.key = std::move(key);
    return json::encodeObject(user);
}

class FirebaseObjectTest : public ::testing::Test, protected AppServicesFixture {};

TEST_F(FirebaseObjectTest, FetchDecodesOneDocumentAndThrowsForMissingOrMalformedOnes) {
    put("EmojiPredictions", "EmojiPredictionsDocument", json::parseObject(R"({"EmojiPredictionsData":["😀","😢"]})"));
    EXPECT_EQ(run(fetch<EmojiPredictions>(*documents, "EmojiPredictionsDocument")).emojiPredictionsData,
              (std::vector<std::string>{"😀", "😢"}));

    // A plain throw check would accept any CloudError; catching it by hand lets the test look at
    // the code as well. FAIL() covers the path where nothing is thrown.
    try {
        run(fetch<EmojiPredictions>(*documents, "nothing-here"));
        FAIL() << "a missing document must throw";
    } catch (const cloud::CloudError& error) {
        EXPECT_EQ(error.code, cloud::CloudError::Code::notFound);
    }

    struct Case {
        const char* name;
        const char* collection;
        const char* json;
    };
    for (const Case& c : {
             // The documents exist and are valid JSON, but a required key is missing or has the
             // wrong type. That must surface as a decoding error, distinct from the not-found
             // error above.
             Case{"version without Build", "AppVersion", R"({"AppVersion":"2.0","MinimumVersionAllowed":"1.0"})"},
             Case{"emoji table missing", "EmojiPredictions", R"({"Other":[]})"},
             Case{"emoji table of numbers", "EmojiPredictions", R"({"EmojiPredictionsData":[1,2]})"},
             Case{"emoji table as text", "EmojiPredictions", R"({"EmojiPredictionsData":"😀"})"},
         }) {
        SCOPED_TRACE(c.name);
        put(c.collection, "doc", json::parseObject(c.json));
        // The record type is a template argument and has to be fixed at compile time, so the
        // collection name of the case picks the branch.
        if (std::string_view(c.collection) == "AppVersion") {
            EXPECT_THROW(run(fetch<AppVersion>(*documents, "doc")), json::DecodingError);
        } else {
            EXPECT_THROW(run(fetch<EmojiPredictions>(*documents, "doc")), json::DecodingError);
        }
    }

    // The document asked for is present and was read above, so the throw can come only from the
    // injected failure.
    documents->failNext(Op::get, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    EXPECT_THROW(run(fetch<EmojiPredictions>(*documents, "EmojiPredictionsDocument")), cloud::CloudError);
}

TEST_F(FirebaseObjectTest, TheStartUpRecordsRoundTripWithEveryKeyInTableOrder) {
    const AppVersion version{"2.3.0", "57", "2.1"};
    run(updateAt(*documents, "version-doc", version, cloud::Write::replace));
    EXPECT_EQ(*stored("AppVersion", "version-doc"),
              json::parseObject(R"({"AppVersion":"2.3.0","Build":"57","MinimumVersionAllowed":"2.1"})"));
    // Comparing the written text pins the order of the keys too, which the next reader of the
    // stored document would see.
    EXPECT_EQ(json::write(json::Value(*stored("AppVersion", "version-doc"))),
              R"({"AppVersion":"2.3.0","Build":"57","MinimumVersionAllowed":"2.1"})");
    EXPECT_EQ(run(fetch<AppVersion>(*documents, "version-doc")), version);

    const EmojiPredictions table{{}};  // an empty table is still written, never left out
    run(updateAt(*documents, std::string(EmojiPredictions::documentName), table, cloud::Write::replace));
    EXPECT_EQ(*stored("EmojiPredictions", "EmojiPredictionsDocument"),
              json::parseObject(R"({"EmojiPredictionsData":[]})"));
    EXPECT_EQ(run(fetch<EmojiPredictions>(*documents, "EmojiPredictionsDocument")), table);
}

TEST_F(FirebaseObjectTest, FetchAllSkipsUndecodableDocumentsAndKeepsTheReadOrder) {
    put("Users", "a", userDocument("u1", "a"));
    // It has no UserID and can't be decoded as a user. It sits between good documents to show that
    // the reading carries on after it.
    put("Users", "b", json::parseObject(R"({"FirstName":"no user id"})"));
    put("Users", "c", userDocument("u2", "c"));
    put("Users", "d", userDocument("u1", "d"));

    auto all = run(fetchAll<User>(*documents));
    // Four documents are stored and three come back; the one that fails to decode costs neither an
    // error nor the records after it.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].key, "a");
    EXPECT_EQ(all[1].key, "c");
    EXPECT_EQ(all[2].key, "d");

    // The second argument narrows the query before it is sent. Documents a and d share the user id
    // u1, and both must come back, in the order they were read.
    auto mine = run(fetchAll<User>(*documents, [](cloud::Query q) { return std::move(q).whereEqual("UserID", "u1"); }));
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].key, "a");
    EXPECT_EQ(mine[1].key, "d");

    EXPECT_TRUE(run(fetchAll<User>(*documents, [](cloud::Query q) { return std::move(q).whereEqual("UserID", "x"); }))
                    .empty());

    // Skipping is for single documents. When the query itself fails the caller gets the error, not
    // an empty list that would look like "no users".
    documents->failNext(Op::query, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    EXPECT_THROW(run(fetchAll<User>(*documents)), cloud::CloudError);
}

// The bare store hands the listener its documents in their stored form; the wrapper goes through
// the snapshots of its wrapped store. Both must come to the same records.
TEST_F(FirebaseObjectTest, ListenToAllFollowsTheDecodableRecordsInIdOrderOnEitherPath) {
    // The mood is set on the encoded document so that it matches the listener's query;
    // userDocument alone leaves it out.
    auto calmUser = [](std::string userID, std::string key) {
        json::Object document = userDocument(std::move(userID), std::move(key));
        document.set("Mood", "calm");
        return document;
    };
    // Stored out of id order, with one undecodable match (b) and one user who doesn't match (d),
    // so the first list has to be sorted, filtered and cleaned: a, c.
    put("Users", "c", calmUser("u3", "c"));
    put("Users", "a", calmUser("u1", "a"));
    put("Users", "b", json::parseObject(R"({"Mood":"calm","FirstName":"no user id"})"));
    put("Users", "d", userDocument("u4", "d"));

    using Seen = std::vector<std::vector<std::string>>;
    // Starts the same listener on whichever store is passed and records each delivered list as its
    // keys. The vectors are captured by reference and must outlive the listener.
    auto follow = [&](cloud::DocumentStore& store, Seen& seen, std::vector<cloud::CloudError::Code>& errors) {
        return listenToAll<User>(
            store, [](cloud::Query q) { return std::move(q).whereEqual("Mood", "calm"); },
            [&seen](std::vector<User> users) {
                std::vector<std::string> keys;
                for (const User& user : users) keys.push_back(user.key.value_or("?"));
                seen.push_back(keys);
            },
            [&errors](const cloud::CloudError& error) { errors.push_back(error.code); });
    };
    Seen direct, wrapped;
    std::vector<cloud::CloudError::Code> directErrors, wrappedErrors;
    auto first = follow(*sqlite, direct, directErrors);
    auto second = follow(*documents, wrapped, wrappedErrors);
    loop.runUntilIdle();
    put("Users", "e", calmUser("u5", "e"));
    put("Users", "a", userDocument("u1", "a"));  // no longer calm
    loop.runUntilIdle();

    // The first list is a, c. Adding e gives a, c, e, and a without its mood drops out, leaving c,
    // e. Two writes made before the loop runs still give two separate lists.
    const Seen expected{{"a", "c"}, {"a", "c", "e"}, {"c", "e"}};
    EXPECT_EQ(direct, expected);
    EXPECT_EQ(wrapped, expected);
    EXPECT_TRUE(directErrors.empty());
    EXPECT_TRUE(wrappedErrors.empty());

    // wrappedErrors was empty up to here, so the single code expected below belongs to this third
    // listener. No list may be delivered along with it.
    documents->failNext(Op::listen, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    Seen failed;
    auto third = follow(*documents, failed, wrappedErrors);
    loop.runUntilIdle();
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(wrappedErrors, std::vector{cloud::CloudError::Code::unavailable});
}

TEST_F(FirebaseObjectTest, MergeKeepsStoredFieldsTheRecordLeavesEmptyAndReplaceDropsThem) {
    put("Users", "k", json::parseObject(R"({"UserID":"u1","Key":"k","Mood":"calm","Gender":"f"})"));
    User user;
    user.userID = "u1";
    user.key = "k";
    // The stored mood is "calm", so this field shows that a merge overwrites what the record does
    // set.
    user.mood = "tense";  // Gender stays empty

    run(update(*documents, user, cloud::Write::merge));
    auto merged = stored("Users", "k");
    ASSERT_TRUE(merged);
    EXPECT_EQ(*merged->find("Mood"), json::Value("tense"));
    // The encoder leaves an empty field out, so the merge never mentions Gender and the stored "f"
    // survives.
    EXPECT_EQ(*merged->find("Gender"), json::Value("f"));

    run(update(*documents, user, cloud::Write::replace));
    auto replaced = stored("Users", "k");
    ASSERT_TRUE(replaced);
    EXPECT_FALSE(replaced->contains("Gender"));
    // After a replace the document is the encoded record and nothing else.
    EXPECT_EQ(*replaced, json::encodeObject(user));
}

// A record without a document id must never reach the store: an empty id would be refused at
// best, and at worst land the record under a name nobody reads.
TEST_F(FirebaseObjectTest, ARecordWithoutDocumentIDFailsAndWritesNothing) {
    User keyless;
    keyless.userID = "u1";
    EXPECT_THROW(run(update(*documents, keyless, cloud::Write::merge)), MissingDocumentIDError);

    // An empty key counts the same as no key, and the write mode makes no difference.
    keyless.key = "";
    EXPECT_THROW(run(update(*documents, keyless, cloud::Write::replace)), MissingDocumentIDError);

    // updateAt takes the id from its argument, not from the record, so it needs the same check.
    EXPECT_THROW(run(updateAt(*documents, "", EmojiPredictions{{"😀"}}, cloud::Write::merge)), MissingDocumentIDError);
    // A count of zero shows that the writes were refused before the store was called, not rejected
    // by it. The query below then confirms it on the plain store.
    EXPECT_EQ(documents->calls(Op::set), 0u);
    EXPECT_TRUE(run(sqlite->query(cloud::Query{"Users", {}})).documents.empty());
}

TEST_F(FirebaseObjectTest, WriteFailuresReachTheCaller) {
    documents->failNext(Op::set, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    User user;
    user.userID = "u1";
    user.key = "k";
    EXPECT_THROW(run(update(*documents, user, cloud::Write::merge)), cloud::CloudError);
    // The failed write leaves no partial document behind.
    EXPECT_FALSE(stored("Users", "k"));
}

}  // namespace
}  // namespace tovrenna::testing
