#pragma once
// The addresses and keys of the web services the app calls. They are settings, read once at
// start from "config.json" in the data folder and from environment variables (an environment
// variable wins over the file); nothing of them is built in, and their values are never printed.
//
//     { "voiceAnalysisBaseURL": "https://…/v2", "voiceAnalysisAPIKey": "…", ... }   // config.json
//     TOVRENNA_VOICE_ANALYSIS_API_KEY=… tovrenna                                    // or the environment
//
//     ServiceConfig::install(ServiceConfig::load(dataFolder));      // app start
//     const std::string& base = ServiceConfig::current()->require(ServiceSetting::backendBaseURL);
//
// A setting that is missing makes the call that needs it throw MissingSettingError, which names
// the setting and its environment variable, never a value.
//
// Thread rules: `install` and `current` are safe from any thread; an installed config is
// immutable, and a caller keeps the snapshot it got for as long as it uses it.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

enum class ServiceSetting {
    voiceAnalysisBaseURL,   // ends in the service's "/v2" version path
    voiceAnalysisAPIKey,    // sent as "X-API-Key"
    backendBaseURL,         // scheme, host and a closing "/"
    classificationBaseURL,
    speechBaseURL,
    languageBaseURL,
    cloudAPIKey,            // the speech and language services' key
    bundleIdentifier,       // sent to the language service; empty when not set
    appVersionDocumentID,   // the "AppVersion" document that holds the minimum app version
    pushEndpointURL,        // the push service's send address (reaction notifications)
    pushServerKey,          // sent as "Authorization: key=…" to the push service
    appStorePageURL,        // the app's page in the store, opened by the update alert
    googleAuthorizationEndpoint,  // Google sign-in: where the browser signs in
    googleTokenEndpoint,          // Google sign-in: where the code is traded for the tokens
    googleJWKSURL,                // Google sign-in: the keys its ID tokens are signed with
    googleIssuer,                 // Google sign-in: the "iss" of its ID tokens
    googleClientID,               // Google sign-in: our client id, the "aud" of its ID tokens
    googleClientSecret,           // Google sign-in: our client secret
    appleAuthorizationEndpoint,   // Sign in with Apple: where the browser signs in
    appleJWKSURL,                 // Sign in with Apple: the keys its ID tokens are signed with
    appleIssuer,                  // Sign in with Apple: the "iss" of its ID tokens
    appleClientID,                // Sign in with Apple: our service id, the "aud" of its ID tokens
    smtpURL,                      // account mails: the mail server ("smtps://host:465" or "smtp://host:587")
    smtpUsername,
    smtpPassword,
    mailFrom,                     // account mails: the sender address
    referralCodes,                // the referral codes onboarding accepts, separated by commas
    geocoderBaseURL,              // the reverse-geocoding service (answers reverse?lat=&lon=&format=jsonv2)
    websiteURL,                   // the maker's web site (scheme and host): its /terms and /privacy pages
};

// One setting as the user meets it: its key in config.json, its environment variable, what it
// holds, and what stops working while it is missing, read after "without it, no" (empty for a
// setting that may stay unset).
struct ServiceSettingInfo {
    ServiceSetting setting;
    std::string_view fileKey;
    std::string_view environmentName;
    std::string_view purpose;
    std::string_view withoutIt;
};

struct MissingSettingError : std::runtime_error {
    explicit MissingSettingError(ServiceSetting s);
    ServiceSetting setting;
};

// The configuration file is unreadable, not a JSON object, or gives a setting as a non-text value.
struct ConfigFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ServiceConfig {
public:
    // Looks up one environment variable; the default reads the process environment.
    using Environment = std::function<std::optional<std::string>(const std::string& name)>;

    static std::optional<std::string> processEnvironment(const std::string& name);

    // "<dataFolder>/config.json" when it exists, then the environment over it. An empty value
    // counts as not set. Throws ConfigFileError for a file that is there but cannot be used.
    static ServiceConfig load(const std::filesystem::path& dataFolder, const Environment& environment = processEnvironment);

    // Every setting, in a fixed order.
    static std::span<const ServiceSettingInfo> settings();
    static const ServiceSettingInfo& info(ServiceSetting setting);
    // The key in config.json ("voiceAnalysisBaseURL") and the environment variable
    // ("TOVRENNA_VOICE_ANALYSIS_BASE_URL") of a setting.
    static std::string_view fileKey(ServiceSetting setting);
    static std::string_view environmentName(ServiceSetting setting);

    // The settings without a value whose absence stops something working, in settings() order.
    std::vector<ServiceSetting> missing() const;
    // Keys of config.json that name no setting (a misspelt one is otherwise silently unused), in
    // the file's order.
    const std::vector<std::string>& unknownFileKeys() const { return unknownFileKeys_; }

    std::optional<std::string> value(ServiceSetting setting) const;
    // The value, or MissingSettingError.
    const std::string& require(ServiceSetting setting) const;
    void set(ServiceSetting setting, std::string value);

    // The config the clients use; an empty one until installed.
    static std::shared_ptr<const ServiceConfig> current();
    // Makes `config` current and returns the one it replaces (tests put it back).
    static std::shared_ptr<const ServiceConfig> install(ServiceConfig config);
    static void install(std::shared_ptr<const ServiceConfig> config);

private:
    std::map<ServiceSetting, std::string> values_;
    std::vector<std::string> unknownFileKeys_;
};

}  // namespace tovrenna
