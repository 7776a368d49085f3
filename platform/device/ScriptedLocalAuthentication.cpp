/*
 * Answers device-owner checks from preset values instead of asking a person. Contexts share the
 * device object and read its fields at the moment of each call, so a change between two calls
 * shows in the next one.
 */
#include "platform/device/ScriptedLocalAuthentication.h"

namespace platform::device {

// Kept out of an unnamed namespace so that the header's friend declaration names this class and
// prompts_ is reachable.
class ScriptedContext final : public LAContext {
public:
    explicit ScriptedContext(std::shared_ptr<ScriptedLocalAuthentication> device) : device_(std::move(device)) {}
    bool canEvaluatePolicy(LAPolicy, LAError* error) override {
        type_ = device_->biometry;
        if (type_ != LABiometryType::none) return true;
        if (error) *error = device_->unavailable;
        return false;
    }
    void evaluatePolicy(LAPolicy, std::string, std::function<void(bool, std::optional<LAError>)> reply) override {
        ++device_->prompts_;
        std::optional<LAError> answer = device_->answer;
        // Missing biometry overrides the preset answer, even one that means success; the prompt
        // has been counted by then.
        if (device_->biometry == LABiometryType::none) answer = device_->unavailable;
        if (reply) reply(!answer, answer);
    }
    LABiometryType biometryType() const override { return type_; }

private:
    std::shared_ptr<ScriptedLocalAuthentication> device_;
    LABiometryType type_ = LABiometryType::none;
};

// shared_from_this needs a device already owned by a shared_ptr; the context then keeps it alive.
std::unique_ptr<LAContext> ScriptedLocalAuthentication::makeContext() {
    return std::make_unique<ScriptedContext>(shared_from_this());
}

}  // namespace platform::device
