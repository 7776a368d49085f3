#pragma once
// TimeZone: the IANA zone in which a date's wall-clock fields are taken.
//
// A small value: copyable, comparable and hashable by its IANA id; safe to share between threads
// (the ICU zone it holds is immutable once built).
//
//   auto berlin = platform::text::TimeZone::named("Europe/Berlin");   // std::optional
//   berlin->secondsFromGMT(date);   // 3600 in winter, 7200 in summer

#include "platform/runtime/Clock.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

namespace detail {
struct TimeZoneData;
}

class TimeZone {
public:
    // Coordinated Universal Time ("UTC").
    TimeZone();

    // A zone by IANA id ("Europe/Berlin", "America/New_York", "UTC"), or nullopt when the id
    // names no zone ICU knows.
    static std::optional<TimeZone> named(std::string_view identifier);
    static TimeZone utc() { return TimeZone(); }

    // The user's zone: the TZ variable when it names a zone (":Europe/Paris" too), else the
    // system's /etc/localtime link or /etc/timezone, else UTC. Read afresh on each call.
    static TimeZone current();

    const std::string& identifier() const { return identifier_; }
    int secondsFromGMT(Date date) const;
    bool isDaylightSavingTime(Date date) const;

    bool operator==(const TimeZone& other) const { return identifier_ == other.identifier_; }

    const detail::TimeZoneData& data() const { return *data_; }

private:
    TimeZone(std::string identifier, std::shared_ptr<const detail::TimeZoneData> data);

    std::string identifier_;
    std::shared_ptr<const detail::TimeZoneData> data_;
};

}  // namespace platform::text

template <>
struct std::hash<platform::text::TimeZone> {
    std::size_t operator()(const platform::text::TimeZone& z) const noexcept {
        return std::hash<std::string>{}(z.identifier());
    }
};
