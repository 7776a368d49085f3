#pragma once
// Device-owner authentication: asks the person at the device to prove they own it (a fingerprint
// or the like) before the app uses a saved secret.
//
//     auto context = device->makeContext();          // one per check
//     LAError error;
//     if (context->canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, &error))
//         context->evaluatePolicy(LAPolicy::deviceOwnerAuthentication, "Authentication for Tovrenna",
//                                 [](bool ok, std::optional<LAError> failure) { ... });
//     else if (error.code == LAErrorCode::biometryNotAvailable) ...
//
// The reply of evaluatePolicy runs once, on a thread of the implementation's choosing. The codes
// are the platform's: -2 the person cancelled, -6 no biometry on this device, and so on.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::device {

enum class LAPolicy { deviceOwnerAuthenticationWithBiometrics, deviceOwnerAuthentication };
enum class LABiometryType { none, touchID, faceID };

namespace LAErrorCode {
inline constexpr int authenticationFailed = -1;
inline constexpr int userCancel = -2;
inline constexpr int userFallback = -3;
inline constexpr int systemCancel = -4;
inline constexpr int passcodeNotSet = -5;
inline constexpr int biometryNotAvailable = -6;
inline constexpr int biometryNotEnrolled = -7;
}  // namespace LAErrorCode

struct LAError {
    int code = 0;
    std::string localizedDescription;
    bool operator==(const LAError&) const = default;
};

class LAContext {
public:
    virtual ~LAContext() = default;
    // Whether `policy` can be evaluated now; when not, why (in `error`, when given). Also fills in
    // biometryType().
    virtual bool canEvaluatePolicy(LAPolicy policy, LAError* error) = 0;
    virtual void evaluatePolicy(LAPolicy policy, std::string localizedReason,
                                std::function<void(bool success, std::optional<LAError> error)> reply) = 0;
    // What the last canEvaluatePolicy found; none before it.
    virtual LABiometryType biometryType() const = 0;
};

// The device's authenticator: makes the context of each check.
class LocalAuthentication {
public:
    virtual ~LocalAuthentication() = default;
    virtual std::unique_ptr<LAContext> makeContext() = 0;
};

}  // namespace platform::device
