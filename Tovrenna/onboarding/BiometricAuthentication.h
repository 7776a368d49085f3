#pragma once
// The device-owner check before a quick re-login, and what the device offers for it.
//
//     BiometricAuthentication::authenticate(device, loop, "Authentication for Tovrenna",
//         [](bool ok, std::optional<std::string> message) { if (ok) ...sign in... });
//
//     BiometricIDAuth biometrics(device);
//     if (biometrics.supportsTouchID()) ...show the security screen's "Face or Touch ID" row...
//
// authenticate asks only when the device has biometrics (a fingerprint reader here; without one
// it fails at once with "User has not configurated the password" and nobody is asked), then lets
// the person prove they own the device. Its completion runs exactly once, always on the main
// loop: (true, none) or (false, a readable text).

#include "platform/device/LocalAuthentication.h"
#include "platform/runtime/MainLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrenna {

class BiometricAuthentication {
public:
    using Completion = std::function<void(bool success, std::optional<std::string> message)>;
    static void authenticate(platform::device::LocalAuthentication& device, platform::runtime::MainLoop& loop,
                             std::string reason, Completion completion);
    // The text for a failed check of the device-owner prompt / of the capability question.
    static std::string promptFailureMessage(const platform::device::LAError& error);
    static std::string unavailableMessage(const platform::device::LAError& error);
};

class BiometricIDAuth {
public:
    explicit BiometricIDAuth(platform::device::LocalAuthentication& device);

    bool supportsFaceID() const;
    bool supportsTouchID() const;
    platform::device::LAPolicy biometricsAuthPolicy() const { return biometricsAuthPolicy_; }

private:
    platform::device::LABiometryType biometryType() const;

    std::unique_ptr<platform::device::LAContext> context_;
    std::string loginReason_;
    platform::device::LAPolicy biometricsAuthPolicy_ = platform::device::LAPolicy::deviceOwnerAuthenticationWithBiometrics;
};

}  // namespace tovrenna
