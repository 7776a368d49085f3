/*
 * Checks that mail goes out over SMTP in the right form and that each way of failing comes back as
 * an AuthError code. A small server on its own thread plays one session and records what the
 * client said, so a test sends first and reads the transcript afterwards. Other tests point the
 * mailer at an address that refuses connections or at a listener that stays silent. The formatting
 * of headers is checked directly, without a server.
 */
#include "platform/cloud/Authentication.h"
#include "platform/cloud/Mail.h"

#include "test/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

using namespace platform;
using namespace platform::cloud;

namespace {

// A plain-text SMTP server for one session on 127.0.0.1, offering no STARTTLS. The future holds
// everything the client said.
class FakeSmtpServer {
public:
    // The address leaves the port at 0, so the system picks a free one and getsockname reads it
    // back. Listening starts before the thread does, so a client may connect as soon as the
    // constructor returns.
    FakeSmtpServer() {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(socket_, 1);
        session_ = std::async(std::launch::async, [this] { return serve(); });
    }
    // Shutting the socket down wakes an accept that no client ever answered. That has to come
    // first, because destroying a future made by std::async waits for its thread to end.
    ~FakeSmtpServer() {
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
    }
    std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
    // Waits until the session is over. It may be called once per server, since get() empties the
    // future.
    std::string transcript() { return session_.get(); }

private:
    std::string serve() {
        const int client = ::accept(socket_, nullptr, nullptr);
        if (client < 0) return "";
        std::string heard, pending;
        // The negation uses the result of write, which a plain cast to void does not do for
        // compilers that warn about ignored results. A failed write shows up as the end of the
        // next read.
        auto say = [&](const std::string& line) { (void)!::write(client, line.data(), line.size()); };
        say("220 localhost ESMTP\r\n");
        bool data = false;
        char buffer[4096];
        while (true) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            // One read may bring half a line or several lines, so the unfinished rest stays in
            // pending until its line end arrives.
            pending.append(buffer, static_cast<std::size_t>(n));
            heard.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                // Inside the mail text nothing is answered until a line holding a single dot ends
                // it. A text line that happens to read "QUIT" is therefore not taken for a
                // command.
                if (data) {
                    if (line == ".") {
                        data = false;
                        say("250 queued\r\n");
                    }
                    continue;
                }
                if (line.starts_with("EHLO")) say("250-localhost\r\n250 8BITMIME\r\n");
                else if (line.starts_with("DATA")) {
                    data = true;
                    say("354 go on\r\n");
                } else if (line.starts_with("QUIT")) {
                    say("221 bye\r\n");
                    ::close(client);
                    return heard;
                } else say("250 ok\r\n");
            }
        }
        ::close(client);
        return heard;
    }

    int socket_ = -1;
    int port_ = 0;
    std::future<std::string> session_;
};

class MailTest : public ::testing::Test {
protected:
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    // The middle line is a lone dot, which would end the mail early if the client sent it as it
    // stands.
    Mail mail{"ann@example.org", "Hello", "First line\n.\nhttp://localhost:1/x"};

    std::optional<AuthError::Code> send(Mailer& mailer, Mail m) {
        try {
            runtime::runBlocking(loop, mailer.send(std::move(m)));
        } catch (const AuthError& e) {
            return e.code;
        }
        return std::nullopt;
    }
};

}  // namespace

// Without TLS offered the mail does not go; a test server allowed plain text receives it whole.
TEST_F(MailTest, SmtpInsistsOnTlsAndDeliversTheMail) {
    {
        // The server plays one session only, so the refused attempt gets a server of its own.
        FakeSmtpServer server;
        auto mailer = SmtpMailer::create({.url = server.url(), .from = "Tovrenna <app@example.org>"}, clock);
        EXPECT_EQ(send(*mailer, mail), AuthError::Code::unavailable);
        // The client may have greeted the server, but it gave up before handing over any mail
        // text.
        EXPECT_EQ(server.transcript().find("DATA"), std::string::npos);
    }
    FakeSmtpServer server;
    auto mailer = SmtpMailer::create({.url = server.url(), .from = "Tovrenna <app@example.org>", .requireTLS = false}, clock);
    EXPECT_EQ(send(*mailer, mail), std::nullopt);
    const std::string heard = server.transcript();
    // The envelope carries the bare address, without the display name that the sender was
    // configured with.
    EXPECT_NE(heard.find("MAIL FROM:<app@example.org>"), std::string::npos);
    EXPECT_NE(heard.find("RCPT TO:<ann@example.org>"), std::string::npos);
    EXPECT_NE(heard.find("Subject: Hello\r\n"), std::string::npos);
    EXPECT_NE(heard.find("\r\n..\r\n"), std::string::npos);  // a lone dot is stuffed
}

TEST_F(MailTest, AFailingOrStalledServerIsAClearFailure) {
    auto refused = SmtpMailer::create(
        {.url = "smtp://" + test_support::LoopbackServer::refusedURL().substr(7), .from = "a@example.org"}, clock);
    EXPECT_EQ(send(*refused, mail), AuthError::Code::unavailable);

    test_support::RawLoopbackListener silent;  // accepts and never greets
    auto stalled = SmtpMailer::create({.url = "smtp://" + silent.url().substr(7),
                                       .from = "a@example.org",
                                       .timeout = std::chrono::milliseconds{400},
                                       .requireTLS = false},
                                      clock);
    EXPECT_EQ(send(*stalled, mail), AuthError::Code::unavailable);

    // An address that could add recipients or commands never reaches the server.
    EXPECT_EQ(send(*refused, Mail{"a@b.c>\r\nRCPT TO:<x@y.z", "s", "t"}), AuthError::Code::invalidEmail);
}

TEST(MailFormat, HeadersStayOneLineEach) {
    const std::string text = formatMail({"a@b.c", "Hi\r\nBcc: x@y.z", "body"}, "me@b.c", runtime::ManualClock().now());
    // The carriage return and the line feed each become a space, which explains the two spaces
    // after "Hi".
    EXPECT_NE(text.find("Subject: Hi  Bcc: x@y.z\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
}
