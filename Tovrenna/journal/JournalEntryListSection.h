#pragma once
// One calendar month of journal entries, as the Entries tab lists them, and the grouping that
// makes such months out of a list of entries.
//
//     auto groups = groupByMonth(entries, calendar);              // in first-seen order
//     auto sections = makeSections(groups, titleStyle, now);      // one section per month
//     sortNewestFirst(sections);
//
// An entry's month key is 00:00 on day 1 of the month of its `createdAt` in the device's
// calendar and time zone, the same for every entry of the month (also where a daylight-saving
// change skips a midnight). Months are contiguous spans of time, so an entry list sorted by
// `createdAt` costs one calendar computation per month, not per entry.
//
// Sections are shared and never changed once made: lists of them are cheap to copy. Safe to
// read from any thread.

#include "Tovrenna/model/AppDateFormat.h"
#include "Tovrenna/model/JournalEntryManager.h"
#include "platform/runtime/Clock.h"
#include "platform/text/Calendar.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovrenna {

class JournalEntryListSection {
public:
    JournalEntryListSection(platform::Date date, std::vector<SharedEntry> items, std::string title)
        : date(date), items(std::move(items)), title_(std::move(title)) {}

    // 00:00 on day 1 of the section's month; the time it was made when no such date exists.
    const platform::Date date;
    // Newest first, as the list shows them.
    const std::vector<SharedEntry> items;

    // The abbreviated month name and the year ("Mar 2024"), in the style the section was made
    // with; also its identity.
    const std::string& title() const { return title_; }
    const std::string& id() const { return title_; }

private:
    std::string title_;
};

using SharedSection = std::shared_ptr<const JournalEntryListSection>;

// The all-entries list of the Entries tab: its loaded months, and whether a further page is on
// its way.
struct RecordUpdater {
    std::vector<SharedSection> records;
    bool isLoading = false;

    bool operator==(const RecordUpdater&) const = default;
};

// The span of one month: from its first instant up to, not including, the next month's.
struct MonthSpan {
    platform::Date start;
    platform::Date end;
    bool contains(platform::Date date) const { return start <= date && date < end; }
};

// The month of `date` in `calendar`; none when the calendar cannot build its first day.
std::optional<MonthSpan> monthSpan(platform::Date date, const platform::text::Calendar& calendar);

struct MonthGroup {
    std::optional<platform::Date> key;  // none when the month cannot be built
    std::vector<SharedEntry> entries;   // in input order
};

// Groups `entries` by month key, keeping input order within a group; groups stand in the order
// in which their first entry appears.
std::vector<MonthGroup> groupByMonth(std::span<const SharedEntry> entries, const platform::text::Calendar& calendar);

// One section per group, titled in `titleStyle`; a group without a key is dated `now`.
std::vector<SharedSection> makeSections(std::vector<MonthGroup> groups, const AppDateFormatType& titleStyle,
                                        platform::Date now);

// Newest month first; sections of equal dates keep their order.
void sortNewestFirst(std::vector<SharedSection>& sections);

// A stable sort of shared entries by `createdAt`, newest first: entries made at the same instant
// keep their order in `entries`. Copies pointers, never entries.
std::vector<SharedEntry> sortedNewestFirst(const std::vector<SharedEntry>& entries);

}  // namespace tovrenna
