// A test-only app for the browser sign-in road: one screen with "Continue with Google", served
// by the browser host with the sign-in callback beside it, signing in against a loopback
// identity provider (RS256 tokens under a key made at start) into real stores in a temporary
// folder. Prints "URL <address>" first, "NAVIGATION <kind>" after each sign-in, and serves until
// its standard input closes (or two minutes pass).

#include "RunUntilClosed.h"
#include "Tovrenna/onboarding/LoginViewModel.h"
#include "Tovrenna/ui/GenericAlert.h"
#include "platform/cloud/AccountPages.h"
#include "platform/cloud/CapturingConsole.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/cloud/Mail.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/device/Keychain.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

#include "test/support/TestIdentityProvider.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

namespace ui = platform::ui;
namespace cloud = platform::cloud;
namespace observe = platform::observe;
namespace runtime = platform::runtime;
using namespace tovrenna;
using namespace std::chrono_literals;
using Provider = cloud::ProviderCredential::Provider;

namespace {

struct SignInScreenModel {
    std::shared_ptr<LoginViewModel> login;
    observe::Published<std::optional<std::string>> browserURL;  // a sign-in page to open
    observe::Published<std::string> outcome{"Not signed in"};
};

struct SignInScreen {
    std::shared_ptr<SignInScreenModel> model;

    ui::View body() const {
        auto m = model;
        std::vector<ui::View> rows{
            ui::Text("Sign in").font(ui::Font::custom("Recoleta", 28, ui::FontWeight::semibold)),
            ui::Button(ui::Text("Continue with Google")
                           .font(ui::Font::custom("Graphik", 17, ui::FontWeight::semibold))
                           .foreground(ui::Color::asset("googleButtonForground"))
                           .frame({.height = 64, .maxWidth = ui::infinity})
                           .background(ui::Color::asset("googleButtonBackground"))
                           .clipShape(ui::Shape::roundedRectangle(16)),
                       [m] { runtime::spawn(m->login->signInWithGoogle()); })
                .accessibilityIdentifier("google"),
            ui::Text(ui::Verbatim{m->outcome.value()}).accessibilityIdentifier("outcome"),
            ui::Button(ui::Text("Open mail"), [open = ui::openURL("message://")] { open(); })
                .accessibilityIdentifier("mail"),
            ui::Spacer(),
        };
        // The model asks for a browser page; the window opens it once per address.
        if (const auto& url = m->browserURL.value())
            rows.push_back(ui::EmptyView().id(*url).onAppear([open = ui::openURL(*url), m] {
                open();
                m->browserURL.set(std::nullopt);
            }));
        auto content = ui::VStack(std::move(rows), ui::HorizontalAlignment::leading, 20)
                           .padding(24)
                           .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
                           .background(ui::Color::asset("Beige6"));
        return errorAlert(std::move(content), ui::bind(m->login, &LoginViewModel::alert));
    }
};

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sign-in-road-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const std::filesystem::path folder = pattern;

    test_support::TestIdentityProvider idp;
    idp.person = {.subject = "road-1", .email = "road@example.org", .emailVerified = true,
                  .givenName = "<b>Zoë</b>", .familyName = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x98\x8A"};
    idp.issuedAt = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();

    runtime::MainLoop loop;
    ui::Host host{loop};
    std::unique_ptr<ui::BrowserHost> browser;
    auto origin = [&browser] { return browser ? browser->origin() : std::string(); };

    auto auth = cloud::LocalAuthentication::open(folder / "accounts.sqlite", loop.sharedClock());
    auth->setMailer(cloud::OutboxMailer::create(folder / "outbox", loop.sharedClock()), origin);
    auth->setIdentityProvider(Provider::google, std::make_shared<cloud::IdTokenVerifier>(cloud::IdentityProviderConfig{
                                                    idp.issuer(), idp.audience, idp.url() + "/jwks"}));
    AppServices services;
    services.loop = &loop;
    services.settings = platform::settings::SettingsStore::inMemory();
    services.documents = cloud::SqliteDocumentStore::open(loop, ":memory:");
    services.console = cloud::CapturingConsole::create();
    services.auth = auth;
    services.keychain = platform::device::FileKeychain::open(folder);
    services.browserSignIn = cloud::BrowserSignIn::create(loop, origin);
    services.browserSignIn->configure(Provider::google, {.authorizationEndpoint = idp.url() + "/authorize",
                                                         .tokenEndpoint = idp.url() + "/token",
                                                         .clientID = idp.audience,
                                                         .clientSecret = "road-secret"});

    auto model = std::make_shared<SignInScreenModel>();
    model->login = LoginViewModel::create(services);
    model->login->openURL = [weak = std::weak_ptr(model)](std::string url) {
        if (auto m = weak.lock()) m->browserURL.set(std::move(url));
    };
    auto subscription = model->login->navigation.subscribe([model](const LoginNavigation& navigation) {
        const char* kind = navigation.kind == LoginNavigation::Kind::signup ? "signup"
                           : navigation.kind == LoginNavigation::Kind::login ? "login"
                                                                              : "other";
        std::string text = std::string("Signed in, next: ") + kind;
        if (auto profile = User::loadLastSignUpUser(*model->login->userHelper.services().settings))
            text += " as " + profile->firstName.value_or("") + " " + profile->lastName.value_or("");
        model->outcome.set(text);
        std::cout << "NAVIGATION " << kind << std::endl;
    });
    host.setRoot(SignInScreen{model});

    // An account with a password-reset mail waiting in the outbox, for the reset page's road.
    runtime::runBlocking(loop, auth->createAccount("reset@example.org", "old-password"));
    auth->signOut();

    auto callback = [signIn = services.browserSignIn](const ui::ExtraPageRequest& request) {
        auto page = cloud::signInCallbackPage(signIn->handleCallback(request.fields));
        return ui::ExtraPageReply{page.status, page.html};
    };
    ui::BrowserHostOptions options;
    options.mailPagePath = "/outbox";
    options.extraPages = {
        {"GET", "/outbox", false, false,
         [folder](const ui::ExtraPageRequest&) {
             auto page = cloud::outboxPage(folder / "outbox");
             return ui::ExtraPageReply{page.status, page.html};
         }},
        {"GET", std::string(cloud::oauthCallbackPath), true, false, callback},
        {"GET", std::string(cloud::resetPasswordPath), true, false,
         [auth](const ui::ExtraPageRequest& r) {
             auto it = r.fields.find("code");
             auto page = cloud::resetPasswordForm(*auth, it == r.fields.end() ? "" : it->second);
             return ui::ExtraPageReply{page.status, page.html};
         }},
        {"POST", std::string(cloud::resetPasswordPath), true, false,
         [auth](const ui::ExtraPageRequest& r) {
             auto field = [&](const char* name) {
                 auto it = r.fields.find(name);
                 return it == r.fields.end() ? std::string() : it->second;
             };
             auto page = cloud::resetPasswordSubmit(*auth, field("code"), field("password"), field("confirmation"));
             return ui::ExtraPageReply{page.status, page.html};
         }},
    };
    browser = ui::BrowserHost::start(host, std::move(options));
    std::cout << "URL " << browser->url() << std::endl;
    runtime::runBlocking(loop, auth->sendPasswordReset("reset@example.org"));
    std::cout << "RESET " << cloud::readOutbox(folder / "outbox").front().links.front() << std::endl;

    runUntilStdinCloses(loop, 120s);
    browser->stop();
    std::filesystem::remove_all(folder);
    return 0;
}
