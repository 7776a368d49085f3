#pragma once
// WebAuthnAuthentication: the device-owner check done by the browser page's platform
// authenticator (a fingerprint reader, Windows Hello and the like), through WebAuthn.
//
//     auto device = WebAuthnAuthentication::create(keychain);
//     device->setOrigin(browser->origin());                          // "http://localhost:PORT"
//     device->setPageSender([](std::string m) { ui::Application::shared().sendToService("webauthn", m); });
//     // the browser host serves pageScript() and hands POST /service/webauthn to handlePagePost()
//
// The page says at load (and on focus) whether it has a user-verifying platform authenticator.
// Without one, a check fails at once with code -6 (biometry not available) and the page is not
// asked. The first check registers a credential with user verification required; its id and
// public key (the SPKI the page reads with getPublicKey(), so no CBOR is parsed here) are kept in
// the keychain. Every later check asks the page to assert with a fresh, single-use challenge and
// the host verifies: the client data's type, challenge and origin; the authenticator data's
// rpIdHash, the user-present and user-verified flags and a growing sign count; and the signature
// (OpenSSL, ES256 or RS256) over the authenticator data and the client data's hash. A page that
// reports NotAllowedError (the person cancelled, or could not be verified) fails the check with
// -2 (user cancel); anything that does not verify fails it with -1 (authentication failed).
//
// The biometry type is Touch ID while the page has its authenticator, none otherwise; never
// Face ID, which a page cannot tell apart.
//
// Thread-safe. Replies run on the thread of the page's post (a server thread in the app) or, for
// a check that fails at once, on the caller's.

#include "platform/device/LocalAuthentication.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::device {

class Keychain;
// A page's answer to one check, decoded (WebAuthnAuthentication.cpp).
struct PageResult;

class WebAuthnAuthentication final : public LocalAuthentication,
                                     public std::enable_shared_from_this<WebAuthnAuthentication> {
public:
    static constexpr std::string_view serviceName = "webauthn";
    // The keychain item that holds the registered credential (id, public key, sign count).
    static constexpr std::string_view credentialKeychainKey = "DeviceOwnerCredential";
    static constexpr std::string_view relyingPartyID = "localhost";

    static std::shared_ptr<WebAuthnAuthentication> create(std::shared_ptr<Keychain> keychain);

    // The page's origin as the browser names it; every answer from another origin fails.
    void setOrigin(std::string origin);
    // Where requests to the page go, as JSON text. Without a sender nothing can be checked.
    void setPageSender(std::function<void(std::string message)> send);
    // A post of the page's script (JSON): its capability, a result or an error. Returns the HTTP
    // status and a JSON reply; malformed posts get 400 and change nothing.
    std::pair<int, std::string> handlePagePost(std::string_view body);
    // The page's side, loaded after the page's own script.
    static std::string_view pageScript();

    std::unique_ptr<LAContext> makeContext() override;

    // What the page last said; none before it said anything.
    std::optional<bool> platformAuthenticatorAvailable() const;
    bool hasCredential() const;
    // Checks waiting for the page.
    std::size_t pendingChecks() const;

    // One check (used by the contexts).
    bool available(LAError* error) const;
    void evaluate(std::function<void(bool, std::optional<LAError>)> reply);

private:
    struct Credential {
        std::vector<unsigned char> id;
        std::vector<unsigned char> spki;
        std::int64_t algorithm = 0;
        std::uint32_t signCount = 0;
    };
    struct Pending {
        bool registering = false;
        std::string challenge;  // base64url, as the client data carries it
        std::function<void(bool, std::optional<LAError>)> reply;
    };

    explicit WebAuthnAuthentication(std::shared_ptr<Keychain> keychain);
    std::optional<Credential> loadCredential() const;
    void storeCredential(const Credential& credential);
    // Checks a result against its pending check; the failure when it does not verify.
    std::optional<LAError> verify(const Pending& pending, const PageResult& result);

    std::shared_ptr<Keychain> keychain_;
    mutable std::mutex mutex_;
    std::string origin_;
    std::function<void(std::string)> send_;
    std::optional<bool> available_;
    std::map<std::string, Pending> pending_;  // by request id
};

}  // namespace platform::device
