#pragma once
// ScriptedLocalAuthentication: a device-owner check whose answers a test sets, counting the
// prompts it shows.
//
//     auto device = std::make_shared<ScriptedLocalAuthentication>();
//     device->biometry = LABiometryType::touchID;     // none: canEvaluatePolicy fails with -6
//     device->answer = LAError{LAErrorCode::userCancel, "Canceled by user."};   // none: success
//     ...; EXPECT_EQ(device->prompts(), 1);
//
// The reply runs at once, on the caller's thread. Thread-safe.

#include "platform/device/LocalAuthentication.h"

#include <atomic>
#include <mutex>

namespace platform::device {

class ScriptedLocalAuthentication final : public LocalAuthentication,
                                          public std::enable_shared_from_this<ScriptedLocalAuthentication> {
public:
    LABiometryType biometry = LABiometryType::touchID;
    // Why canEvaluatePolicy fails when there is no biometry.
    LAError unavailable{LAErrorCode::biometryNotAvailable, "Biometry is not available on this device."};
    // The outcome of each prompt: none passes.
    std::optional<LAError> answer;

    std::unique_ptr<LAContext> makeContext() override;
    int prompts() const { return prompts_; }

private:
    friend class ScriptedContext;
    std::atomic<int> prompts_{0};
};

}  // namespace platform::device
