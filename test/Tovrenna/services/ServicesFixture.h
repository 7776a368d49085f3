#pragma once
// A manual-clock loop, one loopback server standing in for every web service, a capturing
// console, and a ServiceConfig pointing every client at the server (put back afterwards).

#include "Tovrenna/services/ServiceConfig.h"
#include "platform/cloud/CapturingConsole.h"
#include "platform/runtime/Task.h"
#include "test/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace tovrenna::testing {

inline constexpr const char* voiceKey = "0123456789abcdef0123456789abcdef";
inline constexpr const char* cloudKey = "AIzaTESTKEY-not-a-real-key-0123456789ab";

struct ServicesFixture : ::testing::Test {
    std::shared_ptr<platform::runtime::ManualClock> clock = std::make_shared<platform::runtime::ManualClock>();
    platform::runtime::MainLoop loop{clock};
    test_support::LoopbackServer server{clock};
    std::shared_ptr<platform::cloud::CapturingConsole> console = platform::cloud::CapturingConsole::create();
    std::shared_ptr<const ServiceConfig> previousConfig;

    void SetUp() override { previousConfig = ServiceConfig::install(defaultConfig()); }

    // Every client pointed at the loopback server, with test keys.
    ServiceConfig defaultConfig() const {
        ServiceConfig config;
        config.set(ServiceSetting::voiceAnalysisBaseURL, server.url() + "/v2");
        config.set(ServiceSetting::voiceAnalysisAPIKey, voiceKey);
        config.set(ServiceSetting::backendBaseURL, server.url() + "/");
        config.set(ServiceSetting::classificationBaseURL, server.url());
        config.set(ServiceSetting::speechBaseURL, server.url());
        config.set(ServiceSetting::languageBaseURL, server.url());
        config.set(ServiceSetting::cloudAPIKey, cloudKey);
        config.set(ServiceSetting::bundleIdentifier, "org.tovrenna.app");
        return config;
    }
    void resetSettings() { ServiceConfig::install(defaultConfig()); }
    void TearDown() override { ServiceConfig::install(previousConfig); }

    // Changes one setting of the installed config.
    void setSetting(ServiceSetting setting, std::optional<std::string> value) {
        ServiceConfig config;
        for (auto s : {ServiceSetting::voiceAnalysisBaseURL, ServiceSetting::voiceAnalysisAPIKey,
                       ServiceSetting::backendBaseURL, ServiceSetting::classificationBaseURL,
                       ServiceSetting::speechBaseURL, ServiceSetting::languageBaseURL, ServiceSetting::cloudAPIKey,
                       ServiceSetting::bundleIdentifier})
            if (auto v = ServiceConfig::current()->value(s); v && s != setting) config.set(s, *v);
        if (value) config.set(setting, *value);
        ServiceConfig::install(std::move(config));
    }

    template <class T>
    T run(platform::runtime::Task<T> task) {
        return platform::runtime::runBlocking(loop, std::move(task));
    }

    // Everything the console got, one line after another.
    std::string consoleText() const {
        std::string text;
        for (const std::string& line : console->lines()) text += line + "\n";
        return text;
    }
};

// The exception a task ends with, or nullptr.
template <class T>
std::exception_ptr failureOf(platform::runtime::MainLoop& loop, platform::runtime::Task<T> task) {
    try {
        platform::runtime::runBlocking(loop, std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// True when `error` holds an E.
template <class E>
bool holds(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace tovrenna::testing
