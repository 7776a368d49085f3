/*
 * Starts a browser host with the account pages on it and sends it real HTTP requests, checking
 * which are answered and which are refused. Mail stays in a local outbox, and the tests take the
 * code out of the link there to use in their next request. Account calls run on the test's own
 * loop through runBlocking, while a page request blocks the test thread until the host answers.
 * Setup builds the accounts before the host, which needs their pages, and teardown goes the other
 * way.
 */
#include "app/AccountServices.h"

#include "platform/ui/Host.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

using namespace tovrenna;
using namespace tovrenna::app;
using namespace platform;
namespace fs = std::filesystem;

namespace {

// The app's account pages on a real browser host: what a browser reaches with and without the
// session token, and from which origin.
class AccountPagesTest : public ::testing::Test {
protected:
    // Shared by the loop and the account store, so both go by the same time. It is declared before
    // the loop because members are initialised in order and the loop takes it.
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    ui::Host host{loop};
    fs::path folder;
    std::shared_ptr<cloud::LocalAuthentication> auth;
    std::shared_ptr<AccountServices> accounts;
    std::unique_ptr<ui::BrowserHost> browser;

    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so it needs a writable string, and
        // the folder is taken from it only afterwards. Each test gets a folder and accounts of its
        // own.
        std::string pattern = (fs::temp_directory_path() / "pages-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        auth = cloud::LocalAuthentication::open(folder / "accounts.sqlite", clock, cloud::ScryptParameters::fastForTests());
        // The host does not exist yet. The lambda looks at browser when it is called, so the
        // origin may be asked for only after the host has started.
        accounts = AccountServices::create(loop, auth, folder, ServiceConfig(), [this] { return browser->origin(); });
        host.setRoot([] { return ui::Text("window"); });
        host.render();
        // Port 0 lets the system pick a free port, so the tests ask the host for the real one.
        ui::BrowserHostOptions options{.port = 0, .resources = "/nonexistent"};
        options.extraPages = accounts->extraPages();
        options.mailPagePath = std::string(outboxPagePath);
        browser = ui::BrowserHost::start(host, std::move(options));
    }
    void TearDown() override {
        // The host stops before the services go, so no request is still using them while they are
        // taken down.
        browser->stop();
        // The account file may still be being set up; its store closes it before the folder goes.
        browser.reset();
        accounts.reset();
        auth.reset();
        fs::remove_all(folder);
    }
    httplib::Client client() {
        httplib::Client c("127.0.0.1", browser->port());
        c.set_default_headers({{"Host", "localhost:" + std::to_string(browser->port())}});
        return c;
    }
    // Reads the first link of the first mail, which is enough because each test sends a single
    // one. With no mail or no code it returns an empty string.
    std::string lastCode() {
        auto mails = cloud::readOutbox(accounts->outbox);
        std::smatch match;
        if (mails.empty() || mails[0].links.empty()) return "";
        return std::regex_search(mails[0].links[0], match, std::regex("code=([A-Za-z0-9_-]+)")) ? match[1].str() : "";
    }
};

}  // namespace

TEST_F(AccountPagesTest, MailLinksOpenWithoutTheTokenAndGuardThemselves) {
    EXPECT_TRUE(browser->url().starts_with("http://localhost:"));
    runtime::runBlocking(loop, auth->createAccount("ann@example.org", "secret1"));
    runtime::runBlocking(loop, auth->sendEmailVerification());
    auto mails = cloud::readOutbox(accounts->outbox);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].links[0].starts_with(browser->origin() + "/account/verify?code="));

    auto c = client();
    auto verified = c.Get("/account/verify?code=" + lastCode());
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->status, 200);
    EXPECT_NE(verified->body.find("Your email is verified"), std::string::npos);
    // The same mail is read again, so this sends the code just used: a link works once, then gives
    // 404. The request below shows that a missing code gets 404 as well.
    auto again = c.Get("/account/verify?code=" + lastCode());
    EXPECT_EQ(again->status, 404);
    EXPECT_NE(again->body.find("already been used or is not known"), std::string::npos);
    EXPECT_EQ(c.Get("/account/verify")->status, 404);

    // The outbox is the user's own page: it needs the session token.
    EXPECT_EQ(c.Get("/outbox")->status, 403);
    httplib::Headers withToken{{"X-Session-Token", browser->token()}};
    auto outbox = c.Get("/outbox", withToken);
    EXPECT_EQ(outbox->status, 200);
    EXPECT_NE(outbox->body.find("Verify your email for Tovrenna"), std::string::npos);
}

TEST_F(AccountPagesTest, ResetFormPostsOnlyFromThisOrigin) {
    runtime::runBlocking(loop, auth->createAccount("ann@example.org", "secret1"));
    runtime::runBlocking(loop, auth->sendPasswordReset("ann@example.org"));
    const std::string code = lastCode();
    auto c = client();
    // Opening the form does not use up the code, since the same one is posted further down.
    auto form = c.Get("/account/reset?code=" + code);
    EXPECT_EQ(form->status, 200);
    EXPECT_NE(form->body.find("type=\"password\""), std::string::npos);

    const std::string body = "code=" + code + "&password=brand-new&confirmation=brand-new";
    auto foreign = c.Post("/account/reset", {{"Origin", "https://evil.example"}}, body, "application/x-www-form-urlencoded");
    EXPECT_EQ(foreign->status, 403);
    // The refused post must not have spent the code. Checking it does not spend it either, or the
    // post from the page's own origin would fail next.
    EXPECT_EQ(auth->checkPasswordResetCode(code), cloud::LinkOutcome::done);
    auto own = c.Post("/account/reset", {{"Origin", browser->origin()}}, body, "application/x-www-form-urlencoded");
    EXPECT_EQ(own->status, 200);
    EXPECT_NE(own->body.find("Your password is changed"), std::string::npos);
    // The very same request as the one that succeeded now gets 404, because the code is spent.
    EXPECT_EQ(c.Post("/account/reset", {{"Origin", browser->origin()}}, body, "application/x-www-form-urlencoded")->status,
              404);
}

TEST_F(AccountPagesTest, TheCallbackTakesCrossSitePostsButOnlyWithTheWaitingState) {
    auto c = client();
    auto posted = c.Post("/oauth/callback", {{"Origin", "https://appleid.apple.com"}}, "state=forged&id_token=x",
                         "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    // The answer is 400 and not 403: the post from another origin is let through to the page,
    // which then turns it down because no sign-in waits for that state. The GET form below ends
    // the same way.
    EXPECT_EQ(posted->status, 400);
    EXPECT_NE(posted->body.find("No sign-in is waiting"), std::string::npos);
    EXPECT_EQ(c.Get("/oauth/callback?code=c&state=forged")->status, 400);
    // Other pages still need the token.
    EXPECT_EQ(c.Get("/")->status, 403);
}
