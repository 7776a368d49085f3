#pragma once
// The small web pages around accounts that open outside the app's window: the links of the
// verification and password-reset mails, the return page of a browser sign-in, and the outbox
// (the stand-in for the mail app, listing the mails written to `outbox/`). Each is a whole HTML
// document without script; every text from outside (addresses, subjects, mail text, names) is
// escaped, so markup in it shows as text.
//
//     AccountPage page = verifyEmailPage(*auth, fields["code"]);
//
// Pages reached by a link say plainly what happened: done, a link that was already used or is
// unknown, or one that has lapsed. The pages never show a code, a password or a token.

#include "platform/cloud/BrowserSignIn.h"
#include "platform/cloud/LocalAuthentication.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::cloud {

struct AccountPage {
    int status = 200;
    std::string html;
};

std::string escapeHTML(std::string_view text);
// A whole document with a heading and paragraphs (already escaped HTML).
AccountPage simplePage(int status, std::string_view title, std::string_view bodyHTML);

AccountPage verifyEmailPage(LocalAuthentication& auth, const std::string& code);
// The form for a new password (GET), and its answer (POST).
AccountPage resetPasswordForm(LocalAuthentication& auth, const std::string& code);
AccountPage resetPasswordSubmit(LocalAuthentication& auth, const std::string& code, std::string password,
                                std::string confirmation);
AccountPage signInCallbackPage(const CallbackPage& page);
AccountPage outboxPage(const std::filesystem::path& outboxFolder);

}  // namespace platform::cloud
