/*
 * Pins the stored form of a meeting record: its four keys in their order, a real timestamp for the
 * time, and a number for the meeting id. It encodes one record, decodes it back, then spoils
 * copies of the encoded object to show that none of the keys may be missing or change type.
 */
#include "Tovrenna/model/GratitudeHour.h"

#include "AppServicesFixture.h"
#include "platform/json/Codec.h"

#include <gtest/gtest.h>

namespace tovrenna::testing {
namespace {

TEST(GratitudeHour, EncodesExactlyItsFourKeysAndNeedsAllOfThem) {
    // The meeting id is larger than 4294967295, so it would not survive a 32-bit field.
    const GratitudeHour hour{"host@example.com", utc(2024, 3, 1, 18), 8801234567, "pass"};
    json::Object encoded = json::encodeObject(hour);
    std::vector<std::string> keys;
    for (const auto& [key, value] : encoded) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"adminEmail", "meetingTime", "meetingID", "meetingPassword"}));
    EXPECT_TRUE(encoded.find("meetingTime")->isTimestamp());
    EXPECT_EQ(json::decode<GratitudeHour>(json::Value(encoded)), hour);

    for (const char* key : {"adminEmail", "meetingTime", "meetingID", "meetingPassword"}) {
        // Copied anew for each key, so exactly one key is missing at a time.
        json::Object missing = encoded;
        missing.erase(key);
        EXPECT_THROW(json::decode<GratitudeHour>(json::Value(missing)), json::DecodingError) << key;
    }
    json::Object mistyped = encoded;
    // The same digits as text must not be converted to a number silently.
    mistyped.set("meetingID", json::Value("8801234567"));
    EXPECT_THROW(json::decode<GratitudeHour>(json::Value(mistyped)), json::DecodingError);

    GratitudeHour other = hour;
    // The id alone differs, so equality has to take it into account.
    other.meetingID += 1;
    EXPECT_NE(other, hour);
}

}  // namespace
}  // namespace tovrenna::testing
