#pragma once
// Names of the application's lifecycle notifications, posted on the app's NotificationCenter by
// whatever hosts the window (the browser host, as the page is shown, focused, left or hidden).

namespace platform::ui {

inline constexpr const char* didBecomeActiveNotification = "ApplicationDidBecomeActive";
inline constexpr const char* willResignActiveNotification = "ApplicationWillResignActive";
inline constexpr const char* didEnterBackgroundNotification = "ApplicationDidEnterBackground";
inline constexpr const char* willEnterForegroundNotification = "ApplicationWillEnterForeground";

}  // namespace platform::ui
