/*
 * Decides which authorization statuses let notifications through, and converts statuses to text
 * and back. Both conversions scan one shared table, so a name produced by one is read back by the
 * other as the same status.
 */
#include "platform/notify/NotificationSettings.h"

#include <array>
#include <utility>

namespace platform::notify {

namespace {
constexpr std::array<std::pair<AuthorizationStatus, std::string_view>, 5> statusNames{{
    {AuthorizationStatus::notDetermined, "notDetermined"},
    {AuthorizationStatus::denied, "denied"},
    {AuthorizationStatus::authorized, "authorized"},
    {AuthorizationStatus::provisional, "provisional"},
    {AuthorizationStatus::ephemeral, "ephemeral"},
}};
}  // namespace

bool allowsNotifications(AuthorizationStatus status) {
    return status == AuthorizationStatus::authorized || status == AuthorizationStatus::provisional ||
           status == AuthorizationStatus::ephemeral;
}

std::string_view statusName(AuthorizationStatus status) {
    for (const auto& [value, name] : statusNames)
        if (value == status) return name;
    // Reached only by a value missing from the table, which then reads the same as a real
    // notDetermined.
    return "notDetermined";
}

std::optional<AuthorizationStatus> statusNamed(std::string_view name) {
    for (const auto& [value, text] : statusNames)
        if (text == name) return value;
    return std::nullopt;
}

}  // namespace platform::notify
