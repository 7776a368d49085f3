/*
 * Asks the device whether biometrics can be used, prompts the person if so, and reports the
 * outcome as a flag with a readable text. authenticate makes a fresh context per call and delivers
 * both the early refusal and the prompt's reply through the main loop. BiometricIDAuth instead
 * keeps one context for its lifetime and uses it only to find out which kind of biometrics is
 * present.
 */
#include "Tovrenna/onboarding/BiometricAuthentication.h"

#include "Tovrenna/app/AppConstants.h"

namespace tovrenna {

using platform::device::LAError;
using platform::device::LAPolicy;
namespace LAErrorCode = platform::device::LAErrorCode;

std::string BiometricAuthentication::promptFailureMessage(const LAError& error) {
    switch (error.code) {
        case LAErrorCode::userCancel: return "The user has cancelled the login process";
        case LAErrorCode::userFallback: return "The user has chosen alternative method for login";
        case LAErrorCode::systemCancel: return "The system has cancelled the login process";
        default: return error.localizedDescription;
    }
}

std::string BiometricAuthentication::unavailableMessage(const LAError& error) {
    switch (error.code) {
        case LAErrorCode::biometryNotEnrolled: return "User has not configurated the TouchID";
        case LAErrorCode::biometryNotAvailable:
        case LAErrorCode::passcodeNotSet: return "User has not configurated the password";
        default: return error.localizedDescription;
    }
}

void BiometricAuthentication::authenticate(platform::device::LocalAuthentication& device,
                                           platform::runtime::MainLoop& loop, std::string reason,
                                           Completion completion) {
    std::shared_ptr<platform::device::LAContext> context = device.makeContext();
    LAError error;
    // The gate asks about biometrics, while the prompt below uses the device-owner policy; the two
    // are separate choices.
    if (!context->canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, &error)) {
        // The message is built now, while the local error exists, and the completion is posted
        // rather than called, so callers get a refusal the same way as a prompt result.
        loop.post([completion = std::move(completion), message = unavailableMessage(error)] {
            if (completion) completion(false, message);
        });
        return;
    }
    // The reply may come on any thread, and only once the person has answered; the completion
    // runs on the loop.
    context->evaluatePolicy(LAPolicy::deviceOwnerAuthentication, std::move(reason),
                            [&loop, context, completion = std::move(completion)](bool success, std::optional<LAError> failure) {
                                // Capturing the context keeps it alive while the prompt is open.
                                // The loop is held by reference and must outlive the reply.
                                std::optional<std::string> message;
                                // Success leaves the message absent. A failure always carries a
                                // text, which is empty when no error came with it.
                                if (!success) message = failure ? promptFailureMessage(*failure) : std::string();
                                loop.post([completion, success, message] {
                                    if (completion) completion(success, message);
                                });
                            });
}

BiometricIDAuth::BiometricIDAuth(platform::device::LocalAuthentication& device)
    : context_(device.makeContext()), loginReason_("Log in to your account in " + std::string(appName)) {}

platform::device::LABiometryType BiometricIDAuth::biometryType() const {
    // The type is known only once the question has been asked; the answer itself does not matter.
    context_->canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, nullptr);
    return context_->biometryType();
}

// Both questions go through biometryType, so the capability check precedes each read of the type.
bool BiometricIDAuth::supportsFaceID() const { return biometryType() == platform::device::LABiometryType::faceID; }
bool BiometricIDAuth::supportsTouchID() const { return biometryType() == platform::device::LABiometryType::touchID; }

}  // namespace tovrenna
