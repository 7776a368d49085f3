#pragma once
// DayStarts: the start of the local day for many dates of one calendar, each the same instant
// Calendar::startOfDay gives, at the cost of a few time-zone lookups in all rather than a calendar
// computation per date.
//
//   DayStarts days(calendar);
//   for (Date d : dates) group[days.startOfDay(d)].push_back(d);
//
// Between two changes of the zone's offset the wall clock runs evenly, so a day starts at the
// local midnight taken with that offset; the offset of each such stretch is asked of the zone once.
// A date too close after an offset change (or far outside the years a zone's history covers) is
// left to the calendar, whose answer for its day is kept too. So days of 23 or 25 hours, skipped
// or repeated midnights and zones of any offset give exactly the calendar's answer.
//
// Not thread-safe (it keeps what it has learnt); one per computation, on any thread.

#include "platform/runtime/Clock.h"
#include "platform/text/Calendar.h"

#include <memory>
#include <vector>

namespace platform::text {

namespace detail {
struct TimeZoneData;
}

class DayStarts {
public:
    explicit DayStarts(Calendar calendar);

    Date startOfDay(Date date);

private:
    // [start, end) with one offset from UTC.
    struct Stretch {
        Date start;
        Date end;
        Duration offset;
    };
    // A day the calendar computed: [start, next start).
    struct Day {
        Date start;
        Date next;
    };
    const Stretch* stretchOf(Date date);
    Date fromCalendar(Date date);

    Calendar calendar_;
    // A copy of the calendar's zone of our own: ICU zones answer transition questions from
    // state they build on first use, so one shared between threads is not asked them.
    std::shared_ptr<const detail::TimeZoneData> zone_;
    std::vector<Stretch> stretches_;  // sorted, disjoint
    std::vector<Day> days_;           // sorted, disjoint, each within one stretch
};

}  // namespace platform::text
