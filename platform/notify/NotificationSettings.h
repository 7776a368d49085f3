#pragma once
// Whether the app may show local notifications, and with which of alert, sound and badge.
//
// Plain values; safe to copy between threads.

#include <optional>
#include <string_view>

namespace platform::notify {

// What the app asks to be allowed to do.
struct AuthorizationOptions {
    bool alert = false;
    bool sound = false;
    bool badge = false;

    static AuthorizationOptions all() { return {.alert = true, .sound = true, .badge = true}; }
    bool operator==(const AuthorizationOptions&) const = default;
};

enum class AuthorizationStatus {
    notDetermined,  // never asked: the first request shows the question
    denied,
    authorized,
    provisional,  // delivered quietly, without having asked
    ephemeral,    // allowed for a limited time
};

// True for the statuses under which requests are accepted and delivered.
bool allowsNotifications(AuthorizationStatus status);

// "notDetermined", "denied", "authorized", "provisional", "ephemeral".
std::string_view statusName(AuthorizationStatus status);
std::optional<AuthorizationStatus> statusNamed(std::string_view name);

struct NotificationSettings {
    AuthorizationStatus authorizationStatus = AuthorizationStatus::notDetermined;
    // What was granted; all false unless notifications are allowed.
    AuthorizationOptions options;

    bool operator==(const NotificationSettings&) const = default;
};

}  // namespace platform::notify
