/*
 * Checks that a phone number with its list of voicemail times survives a trip through the document
 * store, and that documents with a missing or mistyped part are refused. Records are written with
 * updateAt and read with fetch; the raw document is inspected in between.
 */
#include "Tovrenna/model/GratitudeVoicemail.h"

#include "AppServicesFixture.h"
#include "Tovrenna/model/FirebaseObject.h"

#include <gtest/gtest.h>

namespace tovrenna::testing {
namespace {

class GratitudeVoicemailTest : public ::testing::Test, protected AppServicesFixture {};

TEST_F(GratitudeVoicemailTest, RoundTripsTheNumberAndTheVoicemailTimesInOrder) {
    // The later time comes first and carries one extra millisecond, so sorting the list or
    // rounding to seconds would make the comparison below fail.
    GratitudeVoicemail record{"+47 555 0100", {{utc(2024, 2, 1, 10) + 1ms}, {utc(2024, 1, 5, 9)}}};
    run(updateAt(*documents, "uid-1", record, cloud::Write::merge));
    // The local variable has the same name as the fixture's function, so the call needs this->.
    auto stored = this->stored("GratitudeVoicemail", "uid-1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->begin()->first, "PhoneNumber");
    const auto& voicemails = stored->find("Voicemail")->asArray();
    ASSERT_EQ(voicemails.size(), 2u);
    EXPECT_TRUE(voicemails[0].asObject().find("TimeStamp")->isTimestamp());
    EXPECT_EQ(run(fetch<GratitudeVoicemail>(*documents, "uid-1")), record);

    // An empty list is complete and decodes; a list that is absent, as in the test below, does
    // not.
    put("GratitudeVoicemail", "uid-2", json::parseObject(R"({"PhoneNumber":"1","Voicemail":[]})"));
    EXPECT_EQ(run(fetch<GratitudeVoicemail>(*documents, "uid-2")), (GratitudeVoicemail{"1", {}}));
}

TEST_F(GratitudeVoicemailTest, AnIncompleteDocumentDoesNotDecode) {
    // The last two texts fail inside a list element: one has no time at all, the other gives it as
    // text where a timestamp is required.
    for (const char* text : {R"({"PhoneNumber":"1"})", R"({"Voicemail":[]})", R"({"PhoneNumber":1,"Voicemail":[]})",
                             R"({"PhoneNumber":"1","Voicemail":[{}]})",
                             R"({"PhoneNumber":"1","Voicemail":[{"TimeStamp":"2024-01-01T00:00:00Z"}]})"}) {
        put("GratitudeVoicemail", "uid-1", json::parseObject(text));
        EXPECT_THROW(run(fetch<GratitudeVoicemail>(*documents, "uid-1")), json::DecodingError) << text;
    }
}

}  // namespace
}  // namespace tovrenna::testing
