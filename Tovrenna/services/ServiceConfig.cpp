#include "Tovrenna/services/ServiceConfig.h"

#include "platform/json/Parser.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace tovrenna {

namespace {

struct SettingNames {
    ServiceSetting setting;
    std::string_view fileKey;
    std::string_view environmentName;
};

constexpr std::array<SettingNames, 9> names{{
    {ServiceSetting::voiceAnalysisBaseURL, "voiceAnalysisBaseURL", "TOVRENNA_VOICE_ANALYSIS_BASE_URL"},
    {ServiceSetting::voiceAnalysisAPIKey, "voiceAnalysisAPIKey", "TOVRENNA_VOICE_ANALYSIS_API_KEY"},
    {ServiceSetting::backendBaseURL, "backendBaseURL", "TOVRENNA_BACKEND_BASE_URL"},
    {ServiceSetting::classificationBaseURL, "classificationBaseURL", "TOVRENNA_CLASSIFICATION_BASE_URL"},
    {ServiceSetting::speechBaseURL, "speechBaseURL", "TOVRENNA_SPEECH_BASE_URL"},
    {ServiceSetting::languageBaseURL, "languageBaseURL", "TOVRENNA_LANGUAGE_BASE_URL"},
    {ServiceSetting::cloudAPIKey, "cloudAPIKey", "TOVRENNA_CLOUD_API_KEY"},
    {ServiceSetting::bundleIdentifier, "bundleIdentifier", "TOVRENNA_BUNDLE_IDENTIFIER"},
    {ServiceSetting::appVersionDocumentID, "appVersionDocumentID", "TOVRENNA_APP_VERSION_DOCUMENT_ID"},
}};

const SettingNames& namesOf(ServiceSetting setting) {
    for (const SettingNames& n : names)
        if (n.setting == setting) return n;
    return names[0];
}

std::mutex currentMutex;
std::shared_ptr<const ServiceConfig>& currentConfig() {
    static std::shared_ptr<const ServiceConfig> config = std::make_shared<const ServiceConfig>();
    return config;
}

}  // namespace

MissingSettingError::MissingSettingError(ServiceSetting s)
    : std::runtime_error("the setting " + std::string(ServiceConfig::fileKey(s)) + " is not configured (set " +
                         std::string(ServiceConfig::environmentName(s)) + " or add it to config.json)"),
      setting(s) {}

std::optional<std::string> ServiceConfig::processEnvironment(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
}

ServiceConfig ServiceConfig::load(const std::filesystem::path& dataFolder, const Environment& environment) {
    ServiceConfig config;
    const std::filesystem::path file = dataFolder / "config.json";
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        std::ifstream in(file, std::ios::binary);
        if (!in.is_open()) throw ConfigFileError("cannot read " + file.string());
        std::ostringstream text;
        text << in.rdbuf();
        platform::json::Object object;
        try {
            object = platform::json::parseObject(text.str());
        } catch (const platform::json::ParseError& e) {
            throw ConfigFileError(file.string() + " is not a JSON object (" + e.what() + ")");
        }
        for (const SettingNames& n : names) {
            const platform::json::Value* value = object.find(n.fileKey);
            if (!value || value->isNull()) continue;
            if (!value->isString())
                throw ConfigFileError(file.string() + ": " + std::string(n.fileKey) + " must be text");
            if (!value->asString().empty()) config.set(n.setting, value->asString());
        }
    }
    for (const SettingNames& n : names) {
        std::optional<std::string> value = environment(std::string(n.environmentName));
        if (value && !value->empty()) config.set(n.setting, *value);
    }
    return config;
}

std::string_view ServiceConfig::fileKey(ServiceSetting setting) { return namesOf(setting).fileKey; }

std::string_view ServiceConfig::environmentName(ServiceSetting setting) { return namesOf(setting).environmentName; }

std::optional<std::string> ServiceConfig::value(ServiceSetting setting) const {
    auto it = values_.find(setting);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

const std::string& ServiceConfig::require(ServiceSetting setting) const {
    auto it = values_.find(setting);
    if (it == values_.end()) throw MissingSettingError(setting);
    return it->second;
}

void ServiceConfig::set(ServiceSetting setting, std::string value) { values_[setting] = std::move(value); }

std::shared_ptr<const ServiceConfig> ServiceConfig::current() {
    std::lock_guard lock(currentMutex);
    return currentConfig();
}

std::shared_ptr<const ServiceConfig> ServiceConfig::install(ServiceConfig config) {
    auto next = std::make_shared<const ServiceConfig>(std::move(config));
    std::lock_guard lock(currentMutex);
    return std::exchange(currentConfig(), std::move(next));
}

void ServiceConfig::install(std::shared_ptr<const ServiceConfig> config) {
    if (!config) config = std::make_shared<const ServiceConfig>();
    std::lock_guard lock(currentMutex);
    currentConfig() = std::move(config);
}

}  // namespace tovrenna
