/*
 * Connects the local accounts to mail, identity providers and the browser sign-in, then exposes
 * the web pages that complete those flows. Creation reads the settings once and picks the mailer
 * and providers from what is present. The page list is built afterwards from the resulting
 * objects, so mail links and sign-in answers reach the same account and sign-in instances that
 * were configured here.
 */
#include "app/AccountServices.h"

#include "platform/cloud/AccountPages.h"
#include "platform/cloud/IdToken.h"
#include "platform/cloud/Mail.h"

namespace tovrenna::app {

namespace cloud = platform::cloud;
namespace ui = platform::ui;
using Provider = cloud::ProviderCredential::Provider;

namespace {

// A field the request lacks reads as an empty string, so the page functions receive a missing code
// and an empty one alike.
std::string fieldOf(const ui::ExtraPageRequest& request, const std::string& name) {
    auto it = request.fields.find(name);
    return it == request.fields.end() ? std::string() : it->second;
}

ui::ExtraPageReply replyOf(cloud::AccountPage page) { return {page.status, std::move(page.html)}; }

}  // namespace

std::shared_ptr<AccountServices> AccountServices::create(platform::runtime::MainLoop& loop,
                                                         std::shared_ptr<cloud::LocalAuthentication> auth,
                                                         const std::filesystem::path& dataFolder,
                                                         const ServiceConfig& config,
                                                         std::function<std::string()> origin) {
    auto services = std::make_shared<AccountServices>();
    services->auth = auth;
    services->outbox = dataFolder / "outbox";
    // Borrows the configuration by reference, which holds because the lambda is used only during
    // this call and is not stored.
    auto value = [&](ServiceSetting s) { return config.value(s); };

    std::shared_ptr<cloud::Mailer> mailer;
    // Both the server address and the sender must be set; with just one of them, mail goes to the
    // outbox. User name and password stay optional and are passed on as they are.
    if (auto url = value(ServiceSetting::smtpURL); url && value(ServiceSetting::mailFrom)) {
        mailer = cloud::SmtpMailer::create({.url = *url,
                                            .from = *value(ServiceSetting::mailFrom),
                                            .username = value(ServiceSetting::smtpUsername),
                                            .password = value(ServiceSetting::smtpPassword)},
                                           loop.sharedClock());
        services->mailsGoToOutbox = false;
    } else {
        mailer = cloud::OutboxMailer::create(services->outbox, loop.sharedClock());
    }
    // The origin is passed as a function and not called here, since the app creates these services
    // before its browser host has an address.
    auth->setMailer(mailer, origin);

    services->browserSignIn = cloud::BrowserSignIn::create(loop, origin);
    // Tests presence only, and for whichever setting it is given; the Apple block below uses it
    // too.
    auto google = [&](ServiceSetting s) { return value(s).has_value(); };
    // All five settings are dereferenced below, so one missing value leaves Google out of both the
    // token check and the browser sign-in. The client secret is not part of the test because it is
    // passed on as an optional.
    if (google(ServiceSetting::googleIssuer) && google(ServiceSetting::googleClientID) &&
        google(ServiceSetting::googleJWKSURL) && google(ServiceSetting::googleAuthorizationEndpoint) &&
        google(ServiceSetting::googleTokenEndpoint)) {
        auth->setIdentityProvider(Provider::google, std::make_shared<cloud::IdTokenVerifier>(cloud::IdentityProviderConfig{
                                                        *value(ServiceSetting::googleIssuer),
                                                        *value(ServiceSetting::googleClientID),
                                                        *value(ServiceSetting::googleJWKSURL),
                                                        cloud::IdentityProviderConfig::NonceForm::raw}));
        services->browserSignIn->configure(Provider::google,
                                           {.authorizationEndpoint = *value(ServiceSetting::googleAuthorizationEndpoint),
                                            .tokenEndpoint = *value(ServiceSetting::googleTokenEndpoint),
                                            .clientID = *value(ServiceSetting::googleClientID),
                                            .clientSecret = value(ServiceSetting::googleClientSecret)});
    }
    // Apple needs four settings, as no token endpoint or client secret is configured for it. Its
    // nonce form also differs: SHA-256 in hexadecimal here, the raw value for Google.
    if (google(ServiceSetting::appleIssuer) && google(ServiceSetting::appleClientID) &&
        google(ServiceSetting::appleJWKSURL) && google(ServiceSetting::appleAuthorizationEndpoint)) {
        auth->setIdentityProvider(Provider::apple, std::make_shared<cloud::IdTokenVerifier>(cloud::IdentityProviderConfig{
                                                       *value(ServiceSetting::appleIssuer),
                                                       *value(ServiceSetting::appleClientID),
                                                       *value(ServiceSetting::appleJWKSURL),
                                                       cloud::IdentityProviderConfig::NonceForm::sha256Hex}));
        services->browserSignIn->configure(Provider::apple,
                                           {.authorizationEndpoint = *value(ServiceSetting::appleAuthorizationEndpoint),
                                            .clientID = *value(ServiceSetting::appleClientID)});
    }
    return services;
}

std::vector<ui::ExtraPage> AccountServices::extraPages() const {
    // The handlers capture these local copies instead of `this`. They run on the browser host's
    // threads, and the shared pointers keep the account and sign-in objects alive even if this
    // struct goes first.
    auto auth = this->auth;
    auto signIn = browserSignIn;
    auto folder = outbox;
    std::vector<ui::ExtraPage> pages;
    pages.push_back({"GET", std::string(cloud::verifyEmailPath), true, false, [auth](const ui::ExtraPageRequest& r) {
                         return replyOf(cloud::verifyEmailPage(*auth, fieldOf(r, "code")));
                     }});
    pages.push_back({"GET", std::string(cloud::resetPasswordPath), true, false, [auth](const ui::ExtraPageRequest& r) {
                         return replyOf(cloud::resetPasswordForm(*auth, fieldOf(r, "code")));
                     }});
    // Shares its path with the form above and is told apart by method. The code is read again from
    // this request's fields, since nothing is kept between showing the form and submitting it.
    pages.push_back({"POST", std::string(cloud::resetPasswordPath), true, false, [auth](const ui::ExtraPageRequest& r) {
                         return replyOf(cloud::resetPasswordSubmit(*auth, fieldOf(r, "code"), fieldOf(r, "password"),
                                                                   fieldOf(r, "confirmation")));
                     }});
    // One handler is copied into both callback pages, so an answer arriving by GET or by POST goes
    // through the same sign-in object.
    auto callback = [signIn](const ui::ExtraPageRequest& r) {
        return replyOf(cloud::signInCallbackPage(signIn->handleCallback(r.fields)));
    };
    pages.push_back({"GET", std::string(cloud::oauthCallbackPath), true, false, callback});
    // Apple posts its answer from its own site.
    pages.push_back({"POST", std::string(cloud::oauthCallbackPath), true, true, callback});
    // Listed even when a mail server is configured; the handler owns a copy of the folder path and
    // reads no other state.
    pages.push_back({"GET", std::string(outboxPagePath), false, false,
                     [folder](const ui::ExtraPageRequest&) { return replyOf(cloud::outboxPage(folder)); }});
    return pages;
}

}  // namespace tovrenna::app
