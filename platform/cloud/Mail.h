#pragma once
// The account mails (address verification, password reset) and the two ways they leave the app:
// an SMTP server when one is configured, else the data folder's `outbox/`, where each mail is
// one .eml file that the app's outbox page lists with its links.
//
//     auto mailer = OutboxMailer::create(dataFolder / "outbox", loop.sharedClock());
//     co_await mailer->send({.to = "ann@example.org", .subject = "...", .text = "..."});
//
// SMTP goes through libcurl and always with TLS: "smtps://" addresses speak TLS from the start,
// "smtp://" ones must upgrade with STARTTLS or the mail is not sent. Outbox files are written
// whole to a temporary name and renamed, readable by the owner only (0600, in a 0700 folder).
//
// A mail that cannot be sent throws AuthError unavailable; its message names no address.
// send may be called from the loop thread; the slow work runs on the loop's background threads.

#include "platform/runtime/Clock.h"
#include "platform/runtime/Task.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloud {

struct Mail {
    std::string to;
    std::string subject;
    std::string text;  // plain text, lines joined by "\n"
};

class Mailer {
public:
    virtual ~Mailer() = default;
    virtual runtime::Task<void> send(Mail mail) = 0;
};

// The RFC 5322 text of a mail: headers (From, To, Subject, Date, Message-ID, MIME), a blank line,
// the text with CRLF line ends. Header values lose any line break, so a subject or address
// cannot add headers. (libcurl dot-stuffs the text on the way to an SMTP server.)
std::string formatMail(const Mail& mail, const std::string& from, Date date);

class OutboxMailer final : public Mailer {
public:
    static std::shared_ptr<OutboxMailer> create(std::filesystem::path folder, std::shared_ptr<runtime::Clock> clock,
                                                std::string from = "Tovrenna <no-reply@localhost>");
    runtime::Task<void> send(Mail mail) override;
    const std::filesystem::path& folder() const { return folder_; }

private:
    OutboxMailer(std::filesystem::path folder, std::shared_ptr<runtime::Clock> clock, std::string from)
        : folder_(std::move(folder)), clock_(std::move(clock)), from_(std::move(from)) {}
    std::filesystem::path folder_;
    std::shared_ptr<runtime::Clock> clock_;
    std::string from_;
};

struct SmtpSettings {
    std::string url;       // "smtps://mail.example.com:465" or "smtp://mail.example.com:587"
    std::string from;      // the sender address
    std::optional<std::string> username = {};
    std::optional<std::string> password = {};
    std::chrono::milliseconds timeout = std::chrono::seconds{30};
    // Tests that run a plain-text SMTP server on 127.0.0.1 turn this off; nothing else does.
    bool requireTLS = true;
};

class SmtpMailer final : public Mailer {
public:
    static std::shared_ptr<SmtpMailer> create(SmtpSettings settings, std::shared_ptr<runtime::Clock> clock);
    runtime::Task<void> send(Mail mail) override;

private:
    SmtpMailer(SmtpSettings settings, std::shared_ptr<runtime::Clock> clock)
        : settings_(std::move(settings)), clock_(std::move(clock)) {}
    SmtpSettings settings_;
    std::shared_ptr<runtime::Clock> clock_;
};

// One mail of the outbox as its page shows it.
struct OutboxMail {
    std::string fileName;
    std::string to;
    std::string subject;
    std::string date;
    std::string text;
    std::vector<std::string> links;  // the http(s) addresses in the text, in order
};

// The outbox's mails, newest first; unreadable files are left out. At most `limit` mails.
std::vector<OutboxMail> readOutbox(const std::filesystem::path& folder, std::size_t limit = 200);

}  // namespace platform::cloud
