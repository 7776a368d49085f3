/*
 * Builds the HTML pages shown for mailed account links, the return from a browser sign-in, and the
 * outbox. The link pages ask LocalAuthentication for a LinkOutcome and turn anything but done into
 * an error page through linkProblem. The documents are assembled by simplePage, which escapes the
 * title but inserts the body as it stands, so text must be escaped before it reaches the body. The
 * reset code travels from the form to the submit handler in a hidden field.
 */
#include "platform/cloud/AccountPages.h"

#include "platform/cloud/Mail.h"
#include "platform/runtime/Libcrypto.h"

#include <openssl/crypto.h>

namespace platform::cloud {

using platform::runtime::libcrypto;  // loaded the first time this file needs it

namespace {

// Call this only once the outcome is known not to be done: everything except expired gets the 404
// page. The text in `what` goes into the body unescaped, so pass fixed wording, as the callers
// here do.
AccountPage linkProblem(LinkOutcome outcome, std::string_view what) {
    if (outcome == LinkOutcome::expired)
        return simplePage(410, "This link has expired",
                          "<p>This " + std::string(what) + " link is too old to use. Ask Tovrenna for a new one.</p>");
    return simplePage(404, "This link is not valid",
                      "<p>This " + std::string(what) +
                          " link has already been used or is not known. Ask Tovrenna for a new one if you still "
                          "need it.</p>");
}

// An empty problem leaves out the alert paragraph, which is how the first display of the form
// differs from a repeat after a rejected entry.
std::string resetForm(const std::string& code, std::string_view problem) {
    std::string html;
    if (!problem.empty()) html += "<p role=\"alert\">" + escapeHTML(problem) + "</p>";
    // Escaping the code keeps a quote in it from ending the value attribute. The minlength hint
    // uses the same constant that resetPasswordSubmit checks again, since a browser hint does not
    // bind the sender.
    html += "<form method=\"post\" action=\"" + std::string(resetPasswordPath) + "\">"
            "<input type=\"hidden\" name=\"code\" value=\"" + escapeHTML(code) + "\">"
            "<p><label>New password<br><input type=\"password\" name=\"password\" autocomplete=\"new-password\" "
            "minlength=\"" + std::to_string(minimumPasswordLength) + "\" required></label></p>"
            "<p><label>Repeat the new password<br><input type=\"password\" name=\"confirmation\" "
            "autocomplete=\"new-password\" required></label></p>"
            "<p><button type=\"submit\">Save password</button></p></form>";
    return html;
}

// The mail's text as paragraphs that wrap on a narrow screen: one line per line, and long words
// (links) allowed to break.
std::string mailTextHTML(const std::string& text) {
    std::string html = "<p>";
    // Bytes since the last space or newline, the current one included.
    std::size_t word = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            html += "<br>";
            word = 0;
            continue;
        }
        // A 60-character ASCII link gets a break before its 24th and 48th characters, giving
        // pieces of 23, 24 and 13. If a multiple of 24 falls inside a UTF-8 character, that break
        // is skipped and the next chance comes 24 bytes later.
        word = c == ' ' ? 0 : word + 1;
        // Break only between whole UTF-8 characters.
        if (word > 0 && word % 24 == 0 && (static_cast<unsigned char>(c) & 0xC0) != 0x80) html += "<wbr>";
        // Escaping one byte at a time is fine for UTF-8, because escapeHTML copies bytes of
        // multi-byte characters unchanged.
        html += escapeHTML(std::string_view(&text[i], 1));
    }
    return html + "</p>";
}

}  // namespace

// Replaces both kinds of quote as well, so the result fits inside attribute values and not only
// between tags. Apply it exactly once: a second pass turns "&lt;" into "&amp;lt;", which the
// reader would see as "&lt;".
std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// The same-origin referrer policy keeps the address of a page, which can carry a link's code, out
// of requests to other sites.
AccountPage simplePage(int status, std::string_view title, std::string_view bodyHTML) {
    std::string html = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<meta name=\"referrer\" content=\"same-origin\"><title>" + escapeHTML(title) +
                       " - Tovrenna</title></head><body><main><h1>" + escapeHTML(title) + "</h1>" +
                       std::string(bodyHTML) + "</main></body></html>";
    return {status, std::move(html)};
}

// Loading this page carries out the verification itself, with no form in between.
AccountPage verifyEmailPage(LocalAuthentication& auth, const std::string& code) {
    const LinkOutcome outcome = auth.verifyEmail(code);
    if (outcome != LinkOutcome::done) return linkProblem(outcome, "verification");
    return simplePage(200, "Your email is verified", "<p>You can now return to Tovrenna and log in.</p>");
}

// Checks the code before showing the form, so a person with a stale link learns it before typing a
// password.
AccountPage resetPasswordForm(LocalAuthentication& auth, const std::string& code) {
    const LinkOutcome outcome = auth.checkPasswordResetCode(code);
    if (outcome != LinkOutcome::done) return linkProblem(outcome, "password reset");
    return simplePage(200, "Choose a new password", resetForm(code, ""));
}

// Takes both passwords by value so that it has its own copies to wipe. The branches assign `page`
// instead of returning, which brings each of them to the wipe at the end; keep it so when adding a
// case.
AccountPage resetPasswordSubmit(LocalAuthentication& auth, const std::string& code, std::string password,
                                std::string confirmation) {
    const LinkOutcome check = auth.checkPasswordResetCode(code);
    AccountPage page;
    if (check != LinkOutcome::done) {
        page = linkProblem(check, "password reset");
    } else if (password != confirmation) {
        // The rejected form carries the same code again, so the person can retry without a new
        // mail.
        page = simplePage(400, "Choose a new password", resetForm(code, "The two passwords are not the same."));
    } else if (password.size() < minimumPasswordLength || password.size() > maximumPasswordLength) {
        page = simplePage(400, "Choose a new password",
                          resetForm(code, "The password must be " + std::to_string(minimumPasswordLength) + " to " +
                                              std::to_string(maximumPasswordLength) + " characters long."));
    } else {
        // The outcome is examined again because the code may lapse or be used between the check
        // above and this call.
        const LinkOutcome outcome = auth.resetPassword(code, password);
        page = outcome == LinkOutcome::done
                   ? simplePage(200, "Your password is changed", "<p>You can now return to Tovrenna and log in.</p>")
                   : linkProblem(outcome, "password reset");
    }
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is not
    // read afterwards.
    libcrypto().OPENSSL_cleanse(password.data(), password.size());
    libcrypto().OPENSSL_cleanse(confirmation.data(), confirmation.size());
    return page;
}

// Only the message is escaped here; simplePage escapes the title, and doing both would show
// entities.
AccountPage signInCallbackPage(const CallbackPage& page) {
    return simplePage(page.status, page.title, "<p>" + escapeHTML(page.message) + "</p>");
}

AccountPage outboxPage(const std::filesystem::path& outboxFolder) {
    const auto mails = readOutbox(outboxFolder);
    std::string html = "<p>Mails from Tovrenna on this machine (no mail server is set up), newest first.</p>";
    if (mails.empty()) html += "<p>No mail yet.</p>";
    for (const auto& mail : mails) {
        // The mail text is passed raw because mailTextHTML escapes it while placing its breaks.
        html += "<article><h2>" + escapeHTML(mail.subject) + "</h2><p>To " + escapeHTML(mail.to) + ", " +
                escapeHTML(mail.date) + "</p>" + mailTextHTML(mail.text);
        for (const auto& link : mail.links)
            html += "<p><a rel=\"noreferrer\" href=\"" + escapeHTML(link) + "\">Open the link</a></p>";
        html += "</article>";
    }
    return simplePage(200, "Outbox", html);
}

}  // namespace platform::cloud
