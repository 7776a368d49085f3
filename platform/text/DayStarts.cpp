#include "platform/text/DayStarts.h"

#include "platform/text/detail/IcuBridge.h"

#include <algorithm>
#include <chrono>
#include <unicode/basictz.h>
#include <unicode/tztrans.h>

namespace platform::text {

namespace {

using namespace std::chrono_literals;

// An earlier stretch's wall clock can reach a later midnight only when the offsets differ by more
// than the time since the change; offsets stay well inside a day, so two days after a change a
// midnight is the day's first.
constexpr Duration settled = 48h;
// Dates the zone's history and the arithmetic below cover with room to spare.
constexpr Duration covered = std::chrono::years{200};

}  // namespace

DayStarts::DayStarts(Calendar calendar) : calendar_(std::move(calendar)) {
    auto zone = std::make_shared<detail::TimeZoneData>();
    zone->zone.reset(calendar_.timeZone().data().zone->clone());
    zone_ = std::move(zone);
}

Date DayStarts::startOfDay(Date date) {
    const Duration sinceEpoch = date.time_since_epoch();
    if (sinceEpoch > covered || sinceEpoch < -covered) return fromCalendar(date);
    const Stretch* stretch = stretchOf(date);
    if (!stretch) return fromCalendar(date);
    const Date day = std::chrono::floor<std::chrono::days>(date + stretch->offset) - stretch->offset;
    if (stretch->start != Date::min() && day - stretch->start < settled) return fromCalendar(date);
    return day;
}

const DayStarts::Stretch* DayStarts::stretchOf(Date date) {
    auto at = std::upper_bound(stretches_.begin(), stretches_.end(), date,
                               [](Date d, const Stretch& s) { return d < s.start; });
    if (at != stretches_.begin() && date < std::prev(at)->end) return &*std::prev(at);

    const auto* zone = dynamic_cast<const icu::BasicTimeZone*>(zone_->zone.get());
    if (!zone) return nullptr;
    const UDate instant = detail::toUDate(date);
    Stretch stretch{Date::min(), Date::max(), Duration::zero()};
    icu::TimeZoneTransition transition;
    if (zone->getPreviousTransition(instant, true, transition))
        stretch.start = detail::fromUDate(transition.getTime()).value_or(Date::min());
    if (zone->getNextTransition(instant, false, transition))
        stretch.end = detail::fromUDate(transition.getTime()).value_or(Date::max());
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(instant, false, raw, dst, status);
    if (U_FAILURE(status) || !(stretch.start <= date && date < stretch.end)) return nullptr;
    stretch.offset = std::chrono::milliseconds{static_cast<std::int64_t>(raw) + dst};
    // Stretches are the zone's own, so a new one never overlaps those already kept.
    if (at != stretches_.begin() && std::prev(at)->end > stretch.start) return nullptr;
    if (at != stretches_.end() && at->start < stretch.end) return nullptr;
    return &*stretches_.insert(at, stretch);
}

Date DayStarts::fromCalendar(Date date) {
    auto at = std::upper_bound(days_.begin(), days_.end(), date, [](Date d, const Day& day) { return d < day.start; });
    if (at != days_.begin() && date < std::prev(at)->next) return std::prev(at)->start;
    Day day;
    day.start = calendar_.startOfDay(date);
    std::optional<Date> later = calendar_.adding(CalendarUnit::day, 1, day.start);
    if (!later) return day.start;
    day.next = calendar_.startOfDay(*later);
    // Only a day with one offset throughout is every instant from its start to the next day's:
    // where the clock goes back over midnight, the late hour of a day comes again after the
    // next one began.
    const Stretch* stretch = stretchOf(day.start);
    if (!stretch || day.next > stretch->end || !(day.start <= date && date < day.next)) return day.start;
    if (at != days_.begin() && std::prev(at)->next > day.start) return day.start;
    if (at != days_.end() && at->start < day.next) return day.start;
    days_.insert(at, day);
    return day.start;
}

}  // namespace platform::text
