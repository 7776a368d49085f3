/*
 * Drives the biometric check against a scripted device and a main loop on a manual clock. A test
 * sets what the device answers, or that it has no biometrics and why, and then calls the fixture's
 * authenticate(), which starts the check, drains the loop and returns what the completion
 * received. The number of prompts is checked too, because it tells a check that was put to the
 * person from one that ended before asking.
 */
#include "Tovrenna/onboarding/BiometricAuthentication.h"

#include "platform/device/ScriptedLocalAuthentication.h"

#include <gtest/gtest.h>

using namespace tovrenna;
using namespace platform::device;

namespace {

// What the completion delivered. The count is kept so that a completion that never comes, or comes
// twice, shows up.
struct Answer {
    int calls = 0;
    bool success = false;
    std::optional<std::string> message;
};

struct BiometricAuthenticationTest : ::testing::Test {
    // The clock must be declared before the loop, because members are initialised in declaration
    // order and the loop is built from it.
    std::shared_ptr<platform::runtime::ManualClock> clock = std::make_shared<platform::runtime::ManualClock>();
    platform::runtime::MainLoop loop{clock};
    std::shared_ptr<ScriptedLocalAuthentication> device = std::make_shared<ScriptedLocalAuthentication>();

    Answer authenticate() {
        // The completion holds a reference to this local, so the loop has to be drained before the
        // function returns.
        Answer answer;
        BiometricAuthentication::authenticate(*device, loop, "Authentication for Tovrenna",
                                              [&answer](bool ok, std::optional<std::string> message) {
                                                  ++answer.calls;
                                                  answer.success = ok;
                                                  answer.message = std::move(message);
                                              });
        EXPECT_EQ(answer.calls, 0) << "the completion always comes later, on the loop";
        loop.runUntilIdle();
        return answer;
    }
};

TEST_F(BiometricAuthenticationTest, APassedCheckCompletesOnceWithoutMessage) {
    // The device is used as it was created, and its answer is then a pass.
    Answer answer = authenticate();
    EXPECT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.success);
    EXPECT_FALSE(answer.message);
    EXPECT_EQ(device->prompts(), 1);
}

TEST_F(BiometricAuthenticationTest, AFailedPromptSaysWhy) {
    struct Case {
        int code;
        const char* message;
    };
    // The device sends the same text with all four codes. The first three codes have it replaced
    // by a fixed message, while -1 has none of its own and passes the device's text through.
    for (const Case& c : {Case{-2, "The user has cancelled the login process"},
                          Case{-3, "The user has chosen alternative method for login"},
                          Case{-4, "The system has cancelled the login process"},
                          Case{-1, "Authentication failed: bad signature"}}) {
        device->answer = LAError{c.code, "Authentication failed: bad signature"};
        Answer answer = authenticate();
        EXPECT_EQ(answer.calls, 1);
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(answer.message, c.message);
    }
}

// Without biometrics nobody is asked at all.
TEST_F(BiometricAuthenticationTest, WithoutBiometricsNoPromptIsShown) {
    device->biometry = LABiometryType::none;
    struct Case {
        int code;
        const char* message;
    };
    // The same split for a device that cannot check: -6 and -5 share one message, and -9 falls
    // back to the device's own text.
    for (const Case& c : {Case{-7, "User has not configurated the TouchID"},
                          Case{-6, "User has not configurated the password"},
                          Case{-5, "User has not configurated the password"},
                          Case{-9, "Something else"}}) {
        device->unavailable = LAError{c.code, "Something else"};
        Answer answer = authenticate();
        EXPECT_EQ(answer.calls, 1);
        EXPECT_FALSE(answer.success);
        EXPECT_EQ(answer.message, c.message);
    }
    // The device is shared by the four cases, so this zero covers them all.
    EXPECT_EQ(device->prompts(), 0);
}

TEST_F(BiometricAuthenticationTest, TheBiometryTypeIsTouchIDWhenAvailableAndFaceIDOnlyWhenTheDeviceSaysSo) {
    // A new BiometricIDAuth is made for each question, so the later changes to the device are seen
    // even if it is read on construction.
    EXPECT_TRUE(BiometricIDAuth(*device).supportsTouchID());
    EXPECT_FALSE(BiometricIDAuth(*device).supportsFaceID());
    EXPECT_EQ(BiometricIDAuth(*device).biometricsAuthPolicy(), LAPolicy::deviceOwnerAuthenticationWithBiometrics);
    device->biometry = LABiometryType::none;
    EXPECT_FALSE(BiometricIDAuth(*device).supportsTouchID());
    EXPECT_FALSE(BiometricIDAuth(*device).supportsFaceID());
    device->biometry = LABiometryType::faceID;
    EXPECT_TRUE(BiometricIDAuth(*device).supportsFaceID());
    EXPECT_EQ(device->prompts(), 0) << "asking what the device has prompts nobody";
}

}  // namespace
