/*
 * Loads the settings and holds the one config that the whole process shares. A single table ties
 * each setting to its file key, environment variable and descriptions, and drives loading, the
 * search for unknown keys, the name lookups and the list of missing settings. Loading only returns
 * a value; installing it swaps a shared pointer under a mutex. Readers get a pointer to a const
 * config, so a swap leaves a config already in use unchanged.
 */
#include "Tovrenna/services/ServiceConfig.h"

#include "platform/json/Parser.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace tovrenna {

namespace {

// Every setting as the user meets it. What stops working names the app's features, so the start
// message and the README can say what a missing setting costs.
constexpr std::array<ServiceSettingInfo, 29> infos{{
    {ServiceSetting::voiceAnalysisBaseURL, "voiceAnalysisBaseURL", "TOVRENNA_VOICE_ANALYSIS_BASE_URL",
     "the voice-analysis service's address, ending in its /v2 version path",
     "depression and anxiety scores from the voice of recordings"},
    {ServiceSetting::voiceAnalysisAPIKey, "voiceAnalysisAPIKey", "TOVRENNA_VOICE_ANALYSIS_API_KEY",
     "the voice-analysis service's key, sent as the X-API-Key header",
     "depression and anxiety scores from the voice of recordings"},
    {ServiceSetting::backendBaseURL, "backendBaseURL", "TOVRENNA_BACKEND_BASE_URL",
     "the backend's address: scheme, host and a closing /", "recommended posts in the community feed"},
    {ServiceSetting::classificationBaseURL, "classificationBaseURL", "TOVRENNA_CLASSIFICATION_BASE_URL",
     "the text-classification service's address", "emoji suggestions, and the emotions and topics of entries"},
    {ServiceSetting::speechBaseURL, "speechBaseURL", "TOVRENNA_SPEECH_BASE_URL",
     "the speech-to-text service's address", "transcripts of recordings"},
    {ServiceSetting::languageBaseURL, "languageBaseURL", "TOVRENNA_LANGUAGE_BASE_URL",
     "the natural-language service's address", "sentiment scores of entries"},
    {ServiceSetting::cloudAPIKey, "cloudAPIKey", "TOVRENNA_CLOUD_API_KEY",
     "the key of the speech-to-text and natural-language services", "transcripts of recordings and sentiment scores"},
    {ServiceSetting::bundleIdentifier, "bundleIdentifier", "TOVRENNA_BUNDLE_IDENTIFIER",
     "the app identifier sent to the natural-language service, for a key that is restricted to one app", ""},
    {ServiceSetting::appVersionDocumentID, "appVersionDocumentID", "TOVRENNA_APP_VERSION_DOCUMENT_ID",
     "the id of the \"AppVersion\" document that holds the lowest app version still allowed",
     "minimum-version check (every app version is let in)"},
    {ServiceSetting::pushEndpointURL, "pushEndpointURL", "TOVRENNA_PUSH_ENDPOINT_URL",
     "the push service's send address", "reaction notifications to other people (nothing is sent)"},
    {ServiceSetting::pushServerKey, "pushServerKey", "TOVRENNA_PUSH_SERVER_KEY",
     "the push service's server key, sent as Authorization: key=...", "reaction notifications to other people (nothing is sent)"},
    {ServiceSetting::appStorePageURL, "appStorePageURL", "TOVRENNA_APP_STORE_PAGE_URL",
     "the app's page in the store, opened by the update alert", "the update alert's button only closes the alert"},
    {ServiceSetting::googleAuthorizationEndpoint, "googleAuthorizationEndpoint", "TOVRENNA_GOOGLE_AUTHORIZATION_ENDPOINT",
     "Google's sign-in page for the browser (OAuth authorization endpoint)", "Google sign-in"},
    {ServiceSetting::googleTokenEndpoint, "googleTokenEndpoint", "TOVRENNA_GOOGLE_TOKEN_ENDPOINT",
     "Google's OAuth token endpoint, where the sign-in's code is traded for its tokens", "Google sign-in"},
    {ServiceSetting::googleJWKSURL, "googleJWKSURL", "TOVRENNA_GOOGLE_JWKS_URL",
     "the address of the keys Google signs its ID tokens with (JWKS)", "Google sign-in"},
    {ServiceSetting::googleIssuer, "googleIssuer", "TOVRENNA_GOOGLE_ISSUER",
     "the issuer (iss) of Google's ID tokens", "Google sign-in"},
    {ServiceSetting::googleClientID, "googleClientID", "TOVRENNA_GOOGLE_CLIENT_ID",
     "the app's OAuth client id at Google (the audience of its ID tokens)", "Google sign-in"},
    {ServiceSetting::googleClientSecret, "googleClientSecret", "TOVRENNA_GOOGLE_CLIENT_SECRET",
     "the app's OAuth client secret at Google", "Google sign-in"},
    {ServiceSetting::appleAuthorizationEndpoint, "appleAuthorizationEndpoint", "TOVRENNA_APPLE_AUTHORIZATION_ENDPOINT",
     "Apple's sign-in page for the browser (OAuth authorization endpoint)", "Sign in with Apple"},
    {ServiceSetting::appleJWKSURL, "appleJWKSURL", "TOVRENNA_APPLE_JWKS_URL",
     "the address of the keys Apple signs its ID tokens with (JWKS)", "Sign in with Apple"},
    {ServiceSetting::appleIssuer, "appleIssuer", "TOVRENNA_APPLE_ISSUER",
     "the issuer (iss) of Apple's ID tokens", "Sign in with Apple"},
    {ServiceSetting::appleClientID, "appleClientID", "TOVRENNA_APPLE_CLIENT_ID",
     "the app's service id at Apple (the audience of its ID tokens)", "Sign in with Apple"},
    {ServiceSetting::smtpURL, "smtpURL", "TOVRENNA_SMTP_URL",
     "the mail server for account mails: smtps://host:465, or smtp://host:587 (STARTTLS is required)", ""},
    {ServiceSetting::smtpUsername, "smtpUsername", "TOVRENNA_SMTP_USERNAME", "the mail server's user name", ""},
    {ServiceSetting::smtpPassword, "smtpPassword", "TOVRENNA_SMTP_PASSWORD", "the mail server's password", ""},
    {ServiceSetting::mailFrom, "mailFrom", "TOVRENNA_MAIL_FROM",
     "the sender address of account mails (needed with smtpURL)", ""},
    {ServiceSetting::referralCodes, "referralCodes", "TOVRENNA_REFERRAL_CODES",
     "the referral codes the onboarding accepts, separated by commas; any other code is refused", ""},
    {ServiceSetting::geocoderBaseURL, "geocoderBaseURL", "TOVRENNA_GEOCODER_BASE_URL",
     "the reverse-geocoding service's address; the app asks it reverse?lat=...&lon=...&format=jsonv2",
     "place suggested from the browser's location (onboarding and profile)"},
    {ServiceSetting::websiteURL, "websiteURL", "TOVRENNA_WEBSITE_URL",
     "the maker's web site, an http or https address (scheme and host) whose /terms and /privacy pages the sign-up screen shows",
     "terms of service and privacy policy pages on the sign-up screen"},
}};

// Searches by setting, not by position, so the table's order need not follow the enum. The order
// still matters to settings() and missing(), which report in it.
const ServiceSettingInfo& infoOf(ServiceSetting setting) {
    for (const ServiceSettingInfo& info : infos)
        if (info.setting == setting) return info;
    // Not reached while each enumerator has its row, as now. A new one without a row would get the
    // first row's names, and load would never fill it, so add the row and raise the array's size
    // together with the enumerator.
    return infos[0];
}

// Guards the shared pointer that currentConfig() refers to, not the config behind it, which is
// const. As currentConfig() returns a reference, its callers take this lock first and keep it
// while they use the reference.
std::mutex currentMutex;
std::shared_ptr<const ServiceConfig>& currentConfig() {
    // Created on first use and holding an empty config, so current() has something to return
    // before the first install.
    static std::shared_ptr<const ServiceConfig> config = std::make_shared<const ServiceConfig>();
    return config;
}

}  // namespace

// Both names come from the table: for cloudAPIKey the text reads "the setting cloudAPIKey is not
// configured (set TOVRENNA_CLOUD_API_KEY or add it to config.json)". The setting is also kept as a
// field, so a handler need not parse the message.
MissingSettingError::MissingSettingError(ServiceSetting s)
    : std::runtime_error("the setting " + std::string(ServiceConfig::fileKey(s)) + " is not configured (set " +
                         std::string(ServiceConfig::environmentName(s)) + " or add it to config.json)"),
      setting(s) {}

std::optional<std::string> ServiceConfig::processEnvironment(const std::string& name) {
    // Copied at once, because the storage getenv points to belongs to the environment and a later
    // change to it may overwrite the text. A variable set to nothing comes back as empty text, not
    // as nullopt; load does the skipping.
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
}

// Fills a local config, so an exception halfway leaves the current one as it was; the caller
// installs the result. The lookup is a parameter, so other values can stand in for the process
// environment.
ServiceConfig ServiceConfig::load(const std::filesystem::path& dataFolder, const Environment& environment) {
    ServiceConfig config;
    const std::filesystem::path file = dataFolder / "config.json";
    std::error_code error;
    // A missing file is a normal start that leaves the environment as the only source. With the
    // error_code overload, a failing check gives false instead of an exception.
    if (std::filesystem::exists(file, error)) {
        std::ifstream in(file, std::ios::binary);
        if (!in.is_open()) throw ConfigFileError("cannot read " + file.string());
        std::ostringstream text;
        text << in.rdbuf();
        platform::json::Object object;
        try {
            // A parse error is rethrown as ConfigFileError with the file's path, so callers have
            // one type to catch for a bad file.
            object = platform::json::parseObject(text.str());
        } catch (const platform::json::ParseError& e) {
            throw ConfigFileError(file.string() + " is not a JSON object (" + e.what() + ")");
        }
        for (const auto& [key, value] : object) {
            // The comparison is exact, including case: "backendBaseUrl" is recorded as unknown and
            // sets nothing. Unknown keys do not stop the load, and their values are not checked.
            const bool known = std::any_of(infos.begin(), infos.end(),
                                           [&key = key](const ServiceSettingInfo& info) { return info.fileKey == key; });
            if (!known) config.unknownFileKeys_.push_back(key);
        }
        // Goes through the table, not the file, so only known settings reach the config. A null
        // counts as absent, like a key that is not there.
        for (const ServiceSettingInfo& n : infos) {
            const platform::json::Value* value = object.find(n.fileKey);
            if (!value || value->isNull()) continue;
            // Numbers and booleans are refused, not converted. The message names the file and the
            // key but leaves out the value, which may be a password or an API key.
            if (!value->isString())
                throw ConfigFileError(file.string() + ": " + std::string(n.fileKey) + " must be text");
            if (!value->asString().empty()) config.set(n.setting, value->asString());
        }
    }
    // Must come after the file, because set overwrites. With "a" in the file and "b" in the
    // environment the result is "b"; with an empty variable it stays "a", so the environment
    // cannot clear a setting of the file.
    for (const ServiceSettingInfo& n : infos) {
        std::optional<std::string> value = environment(std::string(n.environmentName));
        if (value && !value->empty()) config.set(n.setting, *value);
    }
    return config;
}

// The span, and the string views in its rows, refer to a constant table that lasts as long as the
// program, so callers may keep them.
std::span<const ServiceSettingInfo> ServiceConfig::settings() { return infos; }

const ServiceSettingInfo& ServiceConfig::info(ServiceSetting setting) { return infoOf(setting); }

std::string_view ServiceConfig::fileKey(ServiceSetting setting) { return infoOf(setting).fileKey; }

std::string_view ServiceConfig::environmentName(ServiceSetting setting) { return infoOf(setting).environmentName; }

// A row with an empty withoutIt, such as smtpURL or bundleIdentifier, is never reported. A setting
// stored as empty text through set would count as present, since only the key is looked up.
std::vector<ServiceSetting> ServiceConfig::missing() const {
    std::vector<ServiceSetting> out;
    for (const ServiceSettingInfo& info : infos)
        if (!info.withoutIt.empty() && !values_.contains(info.setting)) out.push_back(info.setting);
    return out;
}

// Returns a copy that may outlive the config, for settings a caller can do without.
std::optional<std::string> ServiceConfig::value(ServiceSetting setting) const {
    auto it = values_.find(setting);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

// The reference points into this config's own map, so it lasts no longer than the config. Callers
// keep the shared pointer from current() in a local while they use it.
const std::string& ServiceConfig::require(ServiceSetting setting) const {
    auto it = values_.find(setting);
    if (it == values_.end()) throw MissingSettingError(setting);
    return it->second;
}

// Replaces an earlier value, which is how the environment wins in load. Empty text is stored as
// given; load filters it out beforehand. An installed config is reached through a pointer to
// const, so this works only before installing.
void ServiceConfig::set(ServiceSetting setting, std::string value) { values_[setting] = std::move(value); }

std::shared_ptr<const ServiceConfig> ServiceConfig::current() {
    // The returned pointer is copied before the lock is released, so a simultaneous install cannot
    // change it in the middle of the copy.
    std::lock_guard lock(currentMutex);
    return currentConfig();
}

std::shared_ptr<const ServiceConfig> ServiceConfig::install(ServiceConfig config) {
    // Allocated before the lock is taken, which keeps the locked part down to the pointer swap.
    auto next = std::make_shared<const ServiceConfig>(std::move(config));
    std::lock_guard lock(currentMutex);
    // The old pointer moves out to the caller, so the replaced config is not destroyed under the
    // lock. Passing it to the other overload puts it back.
    return std::exchange(currentConfig(), std::move(next));
}

void ServiceConfig::install(std::shared_ptr<const ServiceConfig> config) {
    // Null means an empty config, which keeps the rule that current() can be dereferenced without
    // a check.
    if (!config) config = std::make_shared<const ServiceConfig>();
    std::lock_guard lock(currentMutex);
    currentConfig() = std::move(config);
}

}  // namespace tovrenna
