/*
 * Turns a mail into one message text and passes it on, either as a file in a folder or to an SMTP
 * server through libcurl, and reads such a folder back for display. Both send methods check the
 * recipient, format the text with the clock's time and then wait for a background task that does
 * the blocking work. That task holds copies of the settings and the text, so it never touches the
 * mailer itself. The reader relies on what the file writer produces: names that sort by time, CRLF
 * line ends and a blank line after the headers.
 */
#include "platform/cloud/Mail.h"

#include "platform/cloud/Authentication.h"
#include "platform/cloud/IdToken.h"
#include "platform/runtime/DurableFiles.h"

#include "platform/net/Libcurl.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>

namespace platform::cloud {

namespace {

// The disk and SMTP failures below share this one error, so a caller cannot tell a full disk from
// a refused login.
AuthError notSent() { return AuthError(AuthError::Code::unavailable, "The mail could not be sent. Please try again later."); }

// Each CR and each LF becomes its own space, so the length stays the same: "a\r\nb" turns into
// "a", two spaces and "b".
std::string oneLine(std::string_view value) {
    std::string out;
    for (char c : value) out += (c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

// Formats in UTC, which is why the offset can be a fixed +0000; fractions of a second are dropped.
// The epoch gives "Thu, 01 Jan 1970 00:00:00 +0000".
std::string rfc5322Date(Date date) {
    const std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buffer;
}

// "Name <a@b>" -> "a@b"; a bare address stays as it is.
std::string addressOf(const std::string& from) {
    auto open = from.rfind('<');
    auto close = from.rfind('>');
    // For "Ann <a@b>" open is 4 and close is 8, so three characters from position 5 are taken. The
    // last brackets count, so a "<" earlier in the display name does no harm.
    if (open != std::string::npos && close != std::string::npos && close > open) return from.substr(open + 1, close - open - 1);
    return from;
}

void writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than offered, so each round continues at `done`. An
        // interrupted call is repeated; a result of 0 counts as failure, or the loop could spin
        // without progress.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw notSent();
        done += static_cast<std::size_t>(n);
    }
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned: a negative char shifted right would index before the table. 0xA7
    // gives "a7".
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// An address that can also go between the angle brackets of an SMTP command.
bool isDeliverable(std::string_view address) {
    return isValidEmail(address) && address.find_first_of("<>\"\\,;()[]") == std::string_view::npos;
}

}  // namespace

std::string formatMail(const Mail& mail, const std::string& from, Date date) {
    std::string out;
    out += "From: " + oneLine(from) + "\r\n";
    out += "To: " + oneLine(mail.to) + "\r\n";
    out += "Subject: " + oneLine(mail.subject) + "\r\n";
    out += "Date: " + rfc5322Date(date) + "\r\n";
    // Twelve random bytes make 24 hex digits, so two identical mails of the same second still get
    // different IDs.
    out += "Message-ID: <" + hex(secureRandomBytes(12)) + "@tovrenna>\r\n";
    // The text goes out as raw UTF-8, hence 8bit. The empty line at the end closes the headers,
    // and readOutbox splits the file there.
    out += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    std::istringstream lines(mail.text);
    std::string line;
    while (std::getline(lines, line)) {
        // getline removes only the "\n", so text that already has CRLF ends would otherwise come
        // out with "\r\r\n". A last line without a line break gets one too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += line + "\r\n";
    }
    return out;
}

std::shared_ptr<OutboxMailer> OutboxMailer::create(std::filesystem::path folder, std::shared_ptr<runtime::Clock> clock,
                                                   std::string from) {
    // The constructor is private, so make_shared could not call it.
    return std::shared_ptr<OutboxMailer>(new OutboxMailer(std::move(folder), std::move(clock), std::move(from)));
}

runtime::Task<void> OutboxMailer::send(Mail mail) {
    if (!isDeliverable(mail.to)) throw AuthError(AuthError::Code::invalidEmail);
    // One reading of the clock serves both the Date header and the file name, so the two agree.
    const Date now = clock_->now();
    std::string text = formatMail(mail, from_, now);
    auto folder = folder_;
    auto work = runtime::background([folder, text = std::move(text), now] {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) throw notSent();
        ::chmod(folder.c_str(), 0700);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
        // The nanosecond count leads the name because readOutbox sorts by name; it has 19 digits
        // for present-day clocks, so text order is time order. The random suffix keeps mails of
        // the same instant apart.
        const std::string name = std::to_string(ns) + "-" + hex(secureRandomBytes(6));
        // The leading dot and the .tmp ending hide a half-written file from readOutbox. Being in
        // the same folder, it can be renamed without crossing file systems.
        const auto temporary = folder / ("." + name + ".tmp");
        const auto final = folder / (name + ".eml");
        // O_EXCL makes an existing name an error instead of writing into that file.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) throw notSent();
        try {
            writeAll(fd, text);
        } catch (...) {
            ::close(fd);
            ::unlink(temporary.c_str());
            throw;
        }
        ::close(fd);
        // A true result means the move failed; the temporary file is then removed so that it does
        // not stay behind.
        if (runtime::moveDurably(temporary, final)) {
            ::unlink(temporary.c_str());
            throw notSent();
        }
    });
    co_await work;
}

std::shared_ptr<SmtpMailer> SmtpMailer::create(SmtpSettings settings, std::shared_ptr<runtime::Clock> clock) {
    return std::shared_ptr<SmtpMailer>(new SmtpMailer(std::move(settings), std::move(clock)));
}

runtime::Task<void> SmtpMailer::send(Mail mail) {
    if (!isDeliverable(mail.to)) throw AuthError(AuthError::Code::invalidEmail);
    std::string text = formatMail(mail, settings_.from, clock_->now());
    auto settings = settings_;
    auto work = runtime::background([settings, to = mail.to, text = std::move(text)] {
        // The read callback's position in the text. It points at the task's own copy, which lives
        // until easy_perform has returned.
        struct Source {
            const std::string* text;
            std::size_t offset = 0;
        } source{&text};
        CURL* curl = platform::net::libcurl().easy_init();
        if (!curl) throw notSent();
        curl_slist* recipients = platform::net::libcurl().slist_append(nullptr, ("<" + to + ">").c_str());
        // The envelope sender is the bare address in brackets, while the From header keeps the
        // display name.
        const std::string from = "<" + addressOf(settings.from) + ">";
        platform::net::libcurl().easy_setopt(curl, CURLOPT_URL, settings.url.c_str());
        // Limits the handle to mail protocols, so a settings URL with another scheme fails instead
        // of being fetched.
        platform::net::libcurl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        // With ALL the transfer fails if the connection cannot be upgraded to TLS; TRY carries on
        // in plain text.
        platform::net::libcurl().easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(settings.requireTLS ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        platform::net::libcurl().easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
        platform::net::libcurl().easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
        if (settings.username) platform::net::libcurl().easy_setopt(curl, CURLOPT_USERNAME, settings.username->c_str());
        if (settings.password) platform::net::libcurl().easy_setopt(curl, CURLOPT_PASSWORD, settings.password->c_str());
        // Keeps libcurl from using signals for its timeouts, which would affect the whole process
        // from this background thread.
        platform::net::libcurl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        platform::net::libcurl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.timeout.count()));
        // This limit covers the whole transfer, connecting included, so the two equal limits do
        // not add up.
        platform::net::libcurl().easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
        platform::net::libcurl().easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        platform::net::libcurl().easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
        platform::net::libcurl().easy_setopt(curl, CURLOPT_READDATA, &source);
        // The plus turns the lambda into a plain function pointer, which a variadic option call
        // needs; it therefore captures nothing and gets its state through `data`.
        platform::net::libcurl().easy_setopt(curl, CURLOPT_READFUNCTION, +[](char* buffer, std::size_t size, std::size_t count, void* data) {
            auto* s = static_cast<Source*>(data);
            // Hands over what fits or what is left. With a 100-byte text and 64-byte buffers the
            // calls return 64, 36 and then 0, which ends the upload.
            const std::size_t n = std::min(size * count, s->text->size() - s->offset);
            std::copy_n(s->text->data() + s->offset, n, buffer);
            s->offset += n;
            return n;
        });
        const CURLcode rc = platform::net::libcurl().easy_perform(curl);
        // libcurl uses the recipient list without copying it, so it is freed only after the
        // transfer. The result is checked after both are released, so the throw leaks nothing.
        platform::net::libcurl().slist_free_all(recipients);
        platform::net::libcurl().easy_cleanup(curl);
        if (rc != CURLE_OK) throw notSent();
    });
    co_await work;
}

std::vector<OutboxMail> readOutbox(const std::filesystem::path& folder, std::size_t limit) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A missing folder sets `ec`, so the loop never starts and the result is empty.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        if (path.extension() == ".eml" && !path.filename().string().starts_with(".") && it->is_regular_file(ec))
            files.push_back(path);
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.filename() > b.filename(); });
    // Cut before any file is opened, so files skipped below are not replaced by older ones.
    if (files.size() > limit) files.resize(limit);
    std::vector<OutboxMail> mails;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.size() > 1024 * 1024) continue;
        OutboxMail mail;
        mail.fileName = file.filename().string();
        // The first blank line ends the headers; later ones belong to the text.
        const auto split = content.find("\r\n\r\n");
        if (split == std::string::npos) continue;
        std::istringstream headers(content.substr(0, split));
        std::string line;
        while (std::getline(headers, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            auto value = [&](std::string_view name) { return line.substr(name.size()); };
            if (line.starts_with("To: ")) mail.to = value("To: ");
            else if (line.starts_with("Subject: ")) mail.subject = value("Subject: ");
            else if (line.starts_with("Date: ")) mail.date = value("Date: ");
        }
        std::istringstream body(content.substr(split + 4));
        while (std::getline(body, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            mail.text += line + "\n";
            // Cuts at the next space, tab, bracket or quote. A word such as "httpd" is found but
            // not kept, and the search goes on behind it.
            for (std::size_t at = 0; (at = line.find("http", at)) != std::string::npos;) {
                std::size_t end = line.find_first_of(" \t<>\"", at);
                std::string link = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
                if (link.starts_with("http://") || link.starts_with("https://")) mail.links.push_back(link);
                at += link.size() ? link.size() : 4;
            }
        }
        mails.push_back(std::move(mail));
    }
    return mails;
}

}  // namespace platform::cloud
