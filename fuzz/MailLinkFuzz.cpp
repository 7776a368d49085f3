// The codes of account mails' links (address check, password reset), as a browser brings them
// back: a code nobody was sent never verifies an address or opens the reset form, and every
// answer is a whole page.

#include "fuzz/FuzzCheck.h"
#include "platform/cloud/AccountPages.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/runtime/MainLoop.h"

#include <cstdint>
#include <memory>
#include <string>

namespace cloud = platform::cloud;
namespace runtime = platform::runtime;

namespace {

cloud::LocalAuthentication& accounts() {
    static const std::shared_ptr<cloud::LocalAuthentication> auth = cloud::LocalAuthentication::open(
        ":memory:", std::make_shared<runtime::ManualClock>(), cloud::ScryptParameters::fastForTests());
    return *auth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string code(reinterpret_cast<const char*>(data), size);
    const cloud::AccountPage verified = cloud::verifyEmailPage(accounts(), code);
    FUZZ_CHECK(verified.status >= 400 && verified.status < 500);
    FUZZ_CHECK(verified.html.find("</html>") != std::string::npos);
    const cloud::AccountPage form = cloud::resetPasswordForm(accounts(), code);
    FUZZ_CHECK(form.status >= 400 && form.status < 500);
    const cloud::AccountPage reset = cloud::resetPasswordSubmit(accounts(), code, "new-password", "new-password");
    FUZZ_CHECK(reset.status >= 400 && reset.status < 500);
    return 0;
}
