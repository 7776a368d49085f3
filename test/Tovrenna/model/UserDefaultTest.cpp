/*
 * Checks typed entries on top of the settings store. UserDefault keeps a value in one of the
 * store's own types, while CodableUserDefault stores it as JSON bytes. Both give the default when
 * the key is missing or its content has the wrong type or form, and both remove the key when an
 * absent value is set. A value that cannot be encoded leaves the store untouched.
 */
#include "Tovrenna/model/UserDefault.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrenna {
namespace {

using platform::Date;
using platform::settings::Data;
using platform::settings::SettingsStore;
using platform::settings::SettingValue;
using Ids = std::vector<std::string>;
using namespace std::chrono_literals;

// Sample record for the JSON entries. The defaulted comparison checks every member, so whole lists
// can be compared in one step.
struct Friend {
    std::string name{};
    std::optional<Date> addedAt{};
    std::optional<double> closeness{};
    bool operator==(const Friend&) const = default;
};

// Ties each member to its JSON key. A record without Name cannot be decoded, while the other two
// keys may be missing.
void describe(platform::json::Keys<Friend>& k) {
    k.required("Name", &Friend::name);
    k.optional("AddedAt", &Friend::addedAt);
    k.optional("Closeness", &Friend::closeness);
}

Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }

// This is 2023-11-14T22:13:20Z, the moment that the texts and numbers in the tests below also
// spell out.
const Date someDate{1'700'000'000s};

TEST(UserDefault, ListReadsEmptyUntilWrittenThenKeepsOrder) {
    auto store = SettingsStore::inMemory();
    UserDefault<Ids> lastSyncIds(store, "LastSyncIds", {});
    EXPECT_EQ(lastSyncIds.value(), Ids{});

    lastSyncIds.set({"zeta", "alpha"});
    // A second entry on the same key and the store itself see the write: nothing is cached.
    EXPECT_EQ((UserDefault<Ids>(store, "LastSyncIds", {}).value()), (Ids{"zeta", "alpha"}));
    EXPECT_EQ(store->stringArray("LastSyncIds"), (Ids{"zeta", "alpha"}));

    // Writes past the entry, straight into the store; the entry must show the new list on its next
    // read.
    store->set("LastSyncIds", Ids{"from elsewhere"});
    EXPECT_EQ(lastSyncIds.value(), Ids{"from elsewhere"});
}

TEST(UserDefault, AValueOfAnotherTypeReadsAsTheDefault) {
    struct Case {
        const char* name;
        SettingValue stored;
    };
    // All four stored forms describe the same moment, yet none is converted: a date entry accepts
    // only a stored date.
    for (const Case& c : {Case{"text", std::string("2023-11-14T22:13:20Z")}, Case{"number", std::int64_t{1'700'000'000}},
                          Case{"double", 1.7e9}, Case{"data", bytes("\"2023-11-14T22:13:20Z\"")}}) {
        SCOPED_TRACE(c.name);
        auto store = SettingsStore::inMemory();
        store->set("LastAnxietyTestDate", c.stored);
        EXPECT_EQ(UserDefault<std::optional<Date>>(store, "LastAnxietyTestDate").value(), std::nullopt);
        EXPECT_EQ(UserDefault<Date>(store, "LastAnxietyTestDate", someDate).value(), someDate);
    }
    auto store = SettingsStore::inMemory();
    // The number 1 is not read as true. Trying both defaults shows that the result comes from the
    // default and not from a conversion.
    store->set("IsTouchIdFailed", std::int64_t{1});
    EXPECT_FALSE(UserDefault<bool>(store, "IsTouchIdFailed").value());
    EXPECT_TRUE(UserDefault<bool>(store, "IsTouchIdFailed", true).value());
}

TEST(UserDefault, OptionalDateRoundTripsAndAbsentRemovesTheKey) {
    auto store = SettingsStore::inMemory();
    UserDefault<std::optional<Date>> lastTest(store, "LastDepressionTestDate");
    // The odd nanoseconds would be lost if the date were stored in whole seconds or as a double.
    const Date precise = someDate + 123'456'789ns;

    lastTest.set(precise);
    EXPECT_EQ(lastTest.value(), precise);
    EXPECT_EQ(store->date("LastDepressionTestDate"), precise);

    lastTest.set(std::nullopt);
    EXPECT_FALSE(store->contains("LastDepressionTestDate"));
    EXPECT_EQ(lastTest.value(), std::nullopt);
}

TEST(CodableUserDefault, EmptyListIsStoredAsJSONAndReadsBackAsAValue) {
    auto store = SettingsStore::inMemory();
    // A non-empty default tells the stored empty list apart from "nothing stored".
    const std::vector<Friend> fallback{{.name = "fallback"}};
    CodableUserDefault<std::vector<Friend>> contacts(store, "TrustedContacts", fallback);

    // An empty list and an absent value are different things: the first stores the two bytes "[]",
    // the second removes the key and brings back the default.
    contacts.set(std::vector<Friend>{});
    EXPECT_EQ(store->data("TrustedContacts"), bytes("[]"));
    EXPECT_EQ(contacts.value(), std::vector<Friend>{});

    contacts.set(std::nullopt);
    EXPECT_FALSE(store->contains("TrustedContacts"));
    EXPECT_EQ(contacts.value(), fallback);
}

TEST(CodableUserDefault, RecordsRoundTripWithISODates) {
    auto store = SettingsStore::inMemory();
    CodableUserDefault<std::vector<Friend>> contacts(store, "TrustedContacts", std::vector<Friend>{});
    // The second record has neither optional field, so both must come back empty.
    const std::vector<Friend> friends{{.name = "Ana", .addedAt = someDate, .closeness = 0.5},
                                      {.name = "Bo"}};

    contacts.set(friends);
    EXPECT_EQ(contacts.value(), friends);
    // The raw bytes are checked as well, because the round trip alone would pass with any date
    // form that reads back.
    auto stored = store->data("TrustedContacts");
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(std::string(stored->begin(), stored->end()).find("\"AddedAt\":\"2023-11-14T22:13:20Z\""),
              std::string::npos);
}

TEST(CodableUserDefault, UndecodableContentReadsAsTheDefault) {
    struct Case {
        const char* name;
        SettingValue stored;
    };
    // The last two cases hold the text "[]", which would decode to an empty list if it were looked
    // at; it is the stored type that rules them out.
    const Case cases[] = {
        {"not JSON", bytes("[{\"Name\":")},
        {"empty data", Data{}},
        {"an object, not a list", bytes(R"({"Name":"Ana"})")},
        {"a list of numbers", bytes("[1,2]")},
        {"a contact missing its name", bytes(R"([{"AddedAt":"2023-11-14T22:13:20Z"}])")},
        {"a date that is not ISO text", bytes(R"([{"Name":"Ana","AddedAt":1700000000}])")},
        {"text instead of data", std::string("[]")},
        {"a list of text instead of data", Ids{"[]"}},
    };
    const std::vector<Friend> fallback{{.name = "fallback"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = SettingsStore::inMemory();
        store->set("TrustedContacts", c.stored);
        // With a default the entry gives that default, and without one it gives nothing;
        // undecodable content does not throw in either case.
        EXPECT_EQ((CodableUserDefault<std::vector<Friend>>(store, "TrustedContacts", fallback).value()), fallback);
        EXPECT_EQ((CodableUserDefault<std::vector<Friend>>(store, "TrustedContacts").value()), std::nullopt);
    }
}

TEST(CodableUserDefault, AValueThatCannotBeEncodedLeavesTheKeyAsItWas) {
    auto store = SettingsStore::inMemory();
    CodableUserDefault<Friend> best(store, "BestFriend");
    const Friend ana{.name = "Ana", .closeness = 1.0};
    best.set(ana);
    // Taken after the first set, so that the failed one can be checked against the raw content and
    // not just the decoded value.
    const auto before = store->object("BestFriend");

    // JSON has no form for NaN.
    best.set(Friend{.name = "Bo", .closeness = std::numeric_limits<double>::quiet_NaN()});
    EXPECT_EQ(store->object("BestFriend"), before);
    EXPECT_EQ(best.value(), ana);

    // A failed first write must not leave an empty or partial entry behind, so a key that was
    // never set stays absent.
    CodableUserDefault<Friend> unset(store, "Nobody");
    unset.set(Friend{.name = "Bo", .closeness = std::numeric_limits<double>::infinity()});
    EXPECT_FALSE(store->contains("Nobody"));
}

}  // namespace
}  // namespace tovrenna
