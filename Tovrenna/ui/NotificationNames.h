#pragma once
// The app-wide notifications screens and services use to signal each other without holding
// references, posted on observe::NotificationCenter::defaultCenter():
//
//   "hideSplashScreen"      the notification preferences were read (or failed to be); the splash goes
//   "changeMainTab"         object: the tab to select; only the custom tab bar listens
//   "RefreshVoiceAnalysis"  prediction scores were saved; live entry models reload theirs
//
//   center.post(notificationNames::refreshVoiceAnalysis);
//   token_ = center.addObserver(notificationNames::hideSplashScreen, [this](auto&) { hide(); });

namespace tovrenna::notificationNames {

inline constexpr const char* hideSplashScreen = "hideSplashScreen";
inline constexpr const char* changeMainTab = "changeMainTab";
inline constexpr const char* refreshVoiceAnalysis = "RefreshVoiceAnalysis";

}  // namespace tovrenna::notificationNames
