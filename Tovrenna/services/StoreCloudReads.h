#pragma once
// The store's start-up reads and listeners, run by the tab shell's start task once the user is
// loaded, in this order:
//
//     co_await fetchEmojiPredictions(store);   // the emoji table
//     listenToEmotionsList(store);             // the emotion vocabulary, kept current
//     co_await checkAppVersion(store);         // isValidAppVersion against the minimum version
//     listenToModelIds(store);                 // the active PHQ and GAD analysis model ids
//     co_await fetchVoiceMail(store);          // the user's gratitude voicemail record
//
// Nothing here reports a failure: a read that fails leaves its property absent (the version flag
// keeps its value), and the listeners skip callbacks that bring an error or no usable data,
// keeping the last value they set.
//
// The listeners stay registered until the process ends, through log-out too. Starting them
// again (each start of the tab shell) replaces the earlier registrations, so one listener of each
// kind is ever active. Listeners hold the store weakly.
//
// Call on the main loop thread.

#include "platform/runtime/Task.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

class AppStore;

// The documents read here.
inline constexpr std::string_view emotionsListCollection = "EmotionsList";
inline constexpr std::string_view emotionsListDocument = "EmotionsListDocument";
inline constexpr std::string_view modelCollection = "Model";

platform::runtime::Task<void> fetchEmojiPredictions(std::shared_ptr<AppStore> store);
void listenToEmotionsList(const std::shared_ptr<AppStore>& store);
// Reads the minimum version from the "AppVersion" document named by the setting
// appVersionDocumentID. Without that setting nothing is read, the flag keeps its value, and the
// console says once (for each installed ServiceConfig) that the check is off, naming the setting.
platform::runtime::Task<void> checkAppVersion(std::shared_ptr<AppStore> store);
void listenToModelIds(const std::shared_ptr<AppStore>& store);
platform::runtime::Task<void> fetchVoiceMail(std::shared_ptr<AppStore> store);

// Whether the running app's version (the store's appShortVersion) meets `minimumVersion`.
bool isAppVersionSupported(const AppStore& store, std::string_view minimumVersion);
// Compares the versions number by number, the shorter one padded with zeros (2.0 does not meet
// 2.0.1; 2.0.1 meets 2.0). No app version, or one without any number, never meets; a minimum
// without any number is always met.
bool isAppVersionSupported(const std::optional<std::string>& appVersion, std::string_view minimumVersion);
// The numbers of a version text: its "."-separated parts that read as whole signed decimal
// numbers within 64 bits, in order; other parts are left out ("1.x.3" gives 1, 3).
std::vector<std::int64_t> versionNumbers(std::string_view version);

}  // namespace tovrenna
