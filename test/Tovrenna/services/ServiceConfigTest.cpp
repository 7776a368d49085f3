#include "Tovrenna/services/ServiceConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace tovrenna;

namespace {

struct ServiceConfigTest : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("service-config-" + std::to_string(::getpid()));
    std::map<std::string, std::string> environment;

    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void writeFile(const std::string& text) { std::ofstream(folder / "config.json") << text; }
    ServiceConfig load() {
        return ServiceConfig::load(folder, [this](const std::string& name) -> std::optional<std::string> {
            auto it = environment.find(name);
            return it == environment.end() ? std::nullopt : std::optional(it->second);
        });
    }
};

}  // namespace

TEST_F(ServiceConfigTest, ReadsTheFileAndLetsTheEnvironmentWin) {
    writeFile(R"({"voiceAnalysisBaseURL":"https://file.example/v2","voiceAnalysisAPIKey":"file-key",
                  "backendBaseURL":"","speechBaseURL":null,"unknownSetting":"ignored"})");
    environment = {{"TOVRENNA_VOICE_ANALYSIS_API_KEY", "env-key"},
                   {"TOVRENNA_CLASSIFICATION_BASE_URL", "https://classify.example"},
                   {"TOVRENNA_LANGUAGE_BASE_URL", ""}};
    ServiceConfig config = load();
    EXPECT_EQ(config.value(ServiceSetting::voiceAnalysisBaseURL), "https://file.example/v2");
    EXPECT_EQ(config.value(ServiceSetting::voiceAnalysisAPIKey), "env-key");
    EXPECT_EQ(config.value(ServiceSetting::classificationBaseURL), "https://classify.example");
    // Empty and null values count as not set.
    EXPECT_EQ(config.value(ServiceSetting::backendBaseURL), std::nullopt);
    EXPECT_EQ(config.value(ServiceSetting::speechBaseURL), std::nullopt);
    EXPECT_EQ(config.value(ServiceSetting::languageBaseURL), std::nullopt);
    // A key that names no setting is kept for the start message, never silently dropped.
    EXPECT_EQ(config.unknownFileKeys(), std::vector<std::string>{"unknownSetting"});
}

// Missing are the settings whose absence switches something off; an optional one never is.
TEST_F(ServiceConfigTest, ListsTheMissingSettingsThatSwitchSomethingOff) {
    ServiceConfig config;
    std::vector<ServiceSetting> all;
    for (const ServiceSettingInfo& info : ServiceConfig::settings()) {
        EXPECT_FALSE(info.purpose.empty()) << info.fileKey;
        if (!info.withoutIt.empty()) all.push_back(info.setting);
    }
    EXPECT_EQ(ServiceConfig::settings().size(), 29u);
    EXPECT_EQ(config.missing(), all);
    EXPECT_EQ(std::count(all.begin(), all.end(), ServiceSetting::bundleIdentifier), 0);
    for (const ServiceSettingInfo& info : ServiceConfig::settings()) config.set(info.setting, "x");
    EXPECT_TRUE(config.missing().empty());
}

TEST_F(ServiceConfigTest, WorksWithoutAFile) {
    environment = {{"TOVRENNA_CLOUD_API_KEY", "k"}};
    EXPECT_EQ(load().value(ServiceSetting::cloudAPIKey), "k");
}

TEST_F(ServiceConfigTest, AMissingSettingNamesTheSettingOnly) {
    ServiceConfig config;
    config.set(ServiceSetting::speechBaseURL, "https://speech.example");
    try {
        config.require(ServiceSetting::cloudAPIKey);
        FAIL() << "expected MissingSettingError";
    } catch (const MissingSettingError& e) {
        EXPECT_EQ(e.setting, ServiceSetting::cloudAPIKey);
        const std::string message = e.what();
        EXPECT_NE(message.find("cloudAPIKey"), std::string::npos) << message;
        EXPECT_NE(message.find("TOVRENNA_CLOUD_API_KEY"), std::string::npos) << message;
    }
}

// A broken file stops the start with an error that names the file, never what it holds.
TEST_F(ServiceConfigTest, ABrokenFileIsAClearError) {
    struct Case {
        const char* name;
        std::string text;
        const char* mentions;
    };
    for (const Case& c : {Case{"not JSON", R"({"cloudAPIKey": "SECRET-VALUE")", "not a JSON object"},
                          Case{"a list", R"(["SECRET-VALUE"])", "not a JSON object"},
                          Case{"a number for a setting", R"({"cloudAPIKey": 12345, "x": "SECRET-VALUE"})", "cloudAPIKey must be text"}}) {
        SCOPED_TRACE(c.name);
        writeFile(c.text);
        try {
            load();
            ADD_FAILURE() << "expected ConfigFileError";
        } catch (const ConfigFileError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
            EXPECT_NE(message.find("config.json"), std::string::npos) << message;
            EXPECT_EQ(message.find("SECRET-VALUE"), std::string::npos) << message;
            EXPECT_EQ(message.find("12345"), std::string::npos) << message;
        }
    }
}

TEST(ServiceConfigInstall, ReplacesTheCurrentConfigAndHandsBackThePrevious) {
    ServiceConfig mine;
    mine.set(ServiceSetting::backendBaseURL, "https://backend.example/");
    auto previous = ServiceConfig::install(mine);
    auto held = ServiceConfig::current();
    EXPECT_EQ(held->value(ServiceSetting::backendBaseURL), "https://backend.example/");
    ServiceConfig::install(previous);
    EXPECT_EQ(ServiceConfig::current(), previous);
    EXPECT_EQ(held->value(ServiceSetting::backendBaseURL), "https://backend.example/") << "a snapshot never changes";
}
