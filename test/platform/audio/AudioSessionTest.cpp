/*
 * Checks how an AudioSession takes configuration, permission requests and interruptions, with
 * failures and prompt answers scripted by the test. Sessions are created on the fixture's main
 * loop, and an answer that comes later arrives when the test runs that loop. Some checks therefore
 * stand on both sides of a loop run, so that the moment of an answer is tested along with its
 * value.
 */
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioSession.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace platform;
using namespace platform::audio;

namespace {

struct AudioSessionTest : ::testing::Test {
    // Declared before the loop because members are initialised in order and the loop is built from
    // this clock.
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
};

// A scripted failure throws and leaves the session as it was; clearing it lets the request through.
TEST_F(AudioSessionTest, ScriptedFailureThrowsAndKeepsTheEarlierConfiguration) {
    auto session = AudioSession::create(loop);
    session->setCategory(AudioSessionCategory::playAndRecord, AudioSessionMode::defaultMode, AudioSessionOptions::duckOthers);
    session->failOperation(AudioSessionOperation::setCategory, "category refused");
    try {
        // Category, mode and options all differ from the accepted ones, so a request partly
        // applied before the throw would show in the checks below.
        session->setCategory(AudioSessionCategory::record, AudioSessionMode::measurement, AudioSessionOptions::none);
        FAIL() << "expected a rejection";
    } catch (const AudioError& e) {
        EXPECT_EQ(e.code(), AudioErrorCode::sessionRejected);
        EXPECT_STREQ(e.what(), "category refused");
    }
    EXPECT_EQ(session->category(), AudioSessionCategory::playAndRecord);
    EXPECT_EQ(session->categoryOptions(), AudioSessionOptions::duckOthers);

    session->failOperation(AudioSessionOperation::setCategory, std::nullopt);
    session->setCategory(AudioSessionCategory::record, AudioSessionMode::defaultMode, AudioSessionOptions::none);
    EXPECT_EQ(session->category(), AudioSessionCategory::record);
}

// The buffer duration is a preference held within what the hardware offers.
TEST_F(AudioSessionTest, GrantsTheBufferDurationWithinTheHardwareRange) {
    auto session = AudioSession::create(loop);
    struct Case { double preferred; double granted; };
    // One session serves all the rows, so each request replaces the grant before it. A request of
    // 10.0 is cut to 0.1 and one of 0.001 is raised to 0.005; 0.0058 and 0.0053 lie between and
    // come back unchanged.
    for (Case c : {Case{10.0, 0.1}, Case{0.0058, 0.0058}, Case{0.0053, 0.0053}, Case{0.001, 0.005}}) {
        session->setPreferredIOBufferDuration(c.preferred);
        EXPECT_DOUBLE_EQ(session->ioBufferDuration(), c.granted) << c.preferred;
    }
    // Zero is refused with an error, not raised to the lower bound as 0.001 is.
    EXPECT_THROW(session->setPreferredIOBufferDuration(0), AudioError);
}

// A decided permission answers at once; an undetermined one prompts the user and answers later.
TEST_F(AudioSessionTest, AnswersPermissionAtOnceWhenDecidedAndLaterWhenPrompting) {
    struct Case { RecordPermission initial; PermissionPromptAnswer prompt; bool answeredAtOnce; bool granted; int prompts; };
    // In the decided rows the scripted prompt answer contradicts the permission, so a session that
    // prompted anyway would give the wrong answer too.
    for (Case c : {Case{RecordPermission::granted, PermissionPromptAnswer::deny, true, true, 0},
                   Case{RecordPermission::denied, PermissionPromptAnswer::grant, true, false, 0},
                   Case{RecordPermission::undetermined, PermissionPromptAnswer::grant, false, true, 1},
                   Case{RecordPermission::undetermined, PermissionPromptAnswer::deny, false, false, 1}}) {
        auto session = AudioSession::create(loop, {.recordPermission = c.initial, .promptAnswer = c.prompt});
        std::vector<bool> answers;
        session->requestRecordPermission([&](bool granted) { answers.push_back(granted); });
        EXPECT_EQ(answers.size(), c.answeredAtOnce ? 1u : 0u);
        loop.runUntilIdle();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], c.granted);
        EXPECT_EQ(session->recordPermission() == RecordPermission::granted, c.granted);
        EXPECT_EQ(session->permissionPromptCount(), c.prompts);
    }
}

// Both requests wait on the same prompt, and running the loop does not settle it. The loop is not
// run again before grants is read, so the two callbacks must have run inside
// answerPermissionPrompt.
TEST_F(AudioSessionTest, APromptLeftWaitingIsAnsweredOnceForEveryRequest) {
    auto session = AudioSession::create(loop, {.promptAnswer = PermissionPromptAnswer::wait});
    int grants = 0;
    session->requestRecordPermission([&](bool g) { grants += g; });
    session->requestRecordPermission([&](bool g) { grants += g; });
    loop.runUntilIdle();
    EXPECT_EQ(grants, 0);
    EXPECT_EQ(session->recordPermission(), RecordPermission::undetermined);

    session->answerPermissionPrompt(true);
    session->answerPermissionPrompt(true);  // nothing left waiting
    EXPECT_EQ(grants, 2);
    EXPECT_TRUE(runtime::runBlocking(loop, session->requestRecordPermission()));
}

TEST_F(AudioSessionTest, InterruptionIsPostedWithItsTypeAndABeginningDeactivates) {
    auto session = AudioSession::create(loop);
    session->setActive(true);
    std::vector<AudioSessionInterruption> heard;
    // The any_cast throws if the notification carries any other type, so the payload's type is
    // checked along with its value.
    auto token = session->notificationCenter().addObserver(
        AudioSession::interruptionNotification,
        [&](const observe::Notification& n) { heard.push_back(std::any_cast<AudioSessionInterruption>(n.object)); });

    session->interrupt({InterruptionType::began});
    EXPECT_FALSE(session->isActive());
    // An interruption without a type is still posted, and is heard as an empty optional.
    session->interrupt({});
    EXPECT_EQ(heard, (std::vector<AudioSessionInterruption>{{InterruptionType::began}, {std::nullopt}}));
    session->setActive(true);
    // One activation came before the interruption and one after it; the interrupt calls add none.
    EXPECT_EQ(session->activationCount(), 2);
}

}  // namespace
