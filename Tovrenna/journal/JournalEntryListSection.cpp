#include "Tovrenna/journal/JournalEntryListSection.h"

#include <algorithm>
#include <cstdint>

namespace tovrenna {

namespace text = platform::text;
using platform::Date;

std::optional<MonthSpan> monthSpan(Date date, const text::Calendar& calendar) {
    const text::DateComponents fields = calendar.components(date);
    if (!fields.year || !fields.month) return std::nullopt;
    auto start = calendar.date({.year = fields.year, .month = fields.month, .day = 1});
    // Month 13 rolls over into January of the next year.
    auto end = calendar.date({.year = fields.year, .month = *fields.month + 1, .day = 1});
    if (!start || !end || !(*start <= date && date < *end)) return std::nullopt;
    return MonthSpan{*start, *end};
}

std::vector<MonthGroup> groupByMonth(std::span<const SharedEntry> entries, const text::Calendar& calendar) {
    struct Known {
        MonthSpan span;
        std::size_t group;
    };
    std::vector<MonthGroup> groups;
    std::vector<Known> known;  // few: one per month seen
    std::optional<std::size_t> keyless;
    std::optional<std::size_t> current;  // the month of the previous entry, in `known`
    for (const SharedEntry& entry : entries) {
        const Date created = entry->createdAt;
        if (!current || !known[*current].span.contains(created)) {
            current.reset();
            for (std::size_t k = 0; k < known.size(); ++k) {
                if (known[k].span.contains(created)) {
                    current = k;
                    break;
                }
            }
        }
        if (!current) {
            if (auto span = monthSpan(created, calendar)) {
                groups.push_back({span->start, {}});
                known.push_back({*span, groups.size() - 1});
                current = known.size() - 1;
            } else {
                if (!keyless) {
                    groups.push_back({std::nullopt, {}});
                    keyless = groups.size() - 1;
                }
                groups[*keyless].entries.push_back(entry);
                continue;
            }
        }
        groups[known[*current].group].entries.push_back(entry);
    }
    return groups;
}

std::vector<SharedSection> makeSections(std::vector<MonthGroup> groups, const AppDateFormatType& titleStyle, Date now) {
    std::vector<SharedSection> sections;
    sections.reserve(groups.size());
    for (MonthGroup& group : groups) {
        const Date date = group.key.value_or(now);
        sections.push_back(
            std::make_shared<const JournalEntryListSection>(date, std::move(group.entries), titleStyle.format(date)));
    }
    return sections;
}

void sortNewestFirst(std::vector<SharedSection>& sections) {
    std::stable_sort(sections.begin(), sections.end(),
                     [](const SharedSection& a, const SharedSection& b) { return a->date > b->date; });
}

std::vector<SharedEntry> sortedNewestFirst(const std::vector<SharedEntry>& entries) {
    // Sorting small keys and then gathering the pointers once touches each entry once, instead
    // of following two pointers at every comparison.
    struct Key {
        std::int64_t created;
        std::uint32_t index;
    };
    std::vector<Key> keys;
    keys.reserve(entries.size());
    bool sorted = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::int64_t created = entries[i]->createdAt.time_since_epoch().count();
        if (i > 0 && created > keys.back().created) sorted = false;
        keys.push_back({created, static_cast<std::uint32_t>(i)});
    }
    if (sorted) return entries;
    // Equal instants by input position: the same order a stable sort gives.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.created != b.created ? a.created > b.created : a.index < b.index;
    });
    std::vector<SharedEntry> result;
    result.reserve(entries.size());
    for (const Key& key : keys) result.push_back(entries[key.index]);
    return result;
}

}  // namespace tovrenna
