/*
 * Checks that the three notification flags survive a trip through the document store under the
 * user's id. Reading is strict: a document that lacks a flag, or holds something else in its
 * place, raises a decoding error instead of being filled in with a default.
 */
#include "Tovrenna/model/NotificationPreference.h"

#include "AppServicesFixture.h"
#include "Tovrenna/model/FirebaseObject.h"

#include <gtest/gtest.h>

namespace tovrenna::testing {
namespace {

class NotificationPreferenceTest : public ::testing::Test, protected AppServicesFixture {};

TEST_F(NotificationPreferenceTest, RoundTripsUnderTheUsersIdWithAllThreeKeys) {
    // The middle flag differs from both its neighbours, so a mix-up of adjacent keys shows in the
    // comparison.
    NotificationPreference preference{.communityEncouragement = true,
                                      .wellnessCheckIns = false,
                                      .gratitudeHourUpcomingEvents = true};
    run(updateAt(*documents, "uid-1", preference, cloud::Write::merge));
    EXPECT_EQ(*stored("NotificationPreference", "uid-1"),
              json::parseObject(R"({"communityEncouragement":true,"wellnessCheckIns":false,)"
                                R"("gratitudeHourUpcomingEvents":true})"));
    EXPECT_EQ(run(fetch<NotificationPreference>(*documents, "uid-1")), preference);
}

TEST_F(NotificationPreferenceTest, EveryKeyIsRequiredAsAFlag) {
    // The first text lacks gratitudeHourUpcomingEvents, the second holds text where a flag
    // belongs, and the third spells a key with a capital C, so key lookup must respect case.
    for (const char* text : {R"({"communityEncouragement":true,"wellnessCheckIns":true})",
                             R"({"communityEncouragement":true,"wellnessCheckIns":"no","gratitudeHourUpcomingEvents":true})",
                             R"({"CommunityEncouragement":true,"wellnessCheckIns":true,"gratitudeHourUpcomingEvents":true})"}) {
        put("NotificationPreference", "uid-1", json::parseObject(text));
        EXPECT_THROW(run(fetch<NotificationPreference>(*documents, "uid-1")), json::DecodingError) << text;
    }
    EXPECT_EQ(NotificationPreference::allOn(), (NotificationPreference{true, true, true}));
}

}  // namespace
}  // namespace tovrenna::testing
