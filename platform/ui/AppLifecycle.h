#pragma once
// Names of the application's lifecycle notifications, posted on the app's NotificationCenter by
// whatever hosts the window (the browser host when its page becomes visible again).

namespace platform::ui {

inline constexpr const char* didBecomeActiveNotification = "ApplicationDidBecomeActive";

}  // namespace platform::ui
