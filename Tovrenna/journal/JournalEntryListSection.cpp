#include "Tovrenna/journal/JournalEntryListSection.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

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
    // Sorting small keys and then gathering the pointers once touches each entry twice (its
    // instant, then its count), instead of following two pointers at every comparison. The keys
    // are sorted by their digits, least significant first: each pass is stable, so entries of the
    // same instant keep their order in `entries`, and digits all keys share cost nothing.
    struct Key {
        std::uint64_t order;  // ascending order = newest first
        std::uint32_t index;
    };
    constexpr std::size_t ahead = 64;  // entries to fetch ahead of the one read
    const std::size_t n = entries.size();
    std::vector<Key> keys(n);
    bool sorted = true;
    std::int64_t previous = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + ahead < n) {
            // The instant now, and the line of the entry's count for the gathering below.
            __builtin_prefetch(&entries[i + ahead]->createdAt);
            __builtin_prefetch(entries[i + ahead].get(), 1);
        }
        const std::int64_t created = entries[i]->createdAt.time_since_epoch().count();
        if (i > 0 && created > previous) sorted = false;
        previous = created;
        // Flipping the sign bit orders signed instants as unsigned ones; inverting all bits
        // turns oldest-first into newest-first.
        keys[i] = {~(static_cast<std::uint64_t>(created) ^ (std::uint64_t{1} << 63)), static_cast<std::uint32_t>(i)};
    }
    if (sorted) return entries;

    constexpr int digitBits = 8, digits = 64 / digitBits;
    constexpr std::size_t radix = std::size_t{1} << digitBits;
    std::vector<std::array<std::uint32_t, radix>> counts(digits);
    for (const Key& key : keys)
        for (int d = 0; d < digits; ++d) ++counts[d][(key.order >> (d * digitBits)) & (radix - 1)];
    std::vector<Key> spare(n);
    for (int d = 0; d < digits; ++d) {
        auto& count = counts[d];
        const int shift = d * digitBits;
        if (count[(keys[0].order >> shift) & (radix - 1)] == n) continue;  // one digit for all
        std::uint32_t start = 0;
        for (std::uint32_t& c : count) start += std::exchange(c, start);
        for (const Key& key : keys) spare[count[(key.order >> shift) & (radix - 1)]++] = key;
        keys.swap(spare);
    }

    std::vector<SharedEntry> result;
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + ahead < n) __builtin_prefetch(entries[keys[i + ahead].index].get(), 1);
        result.push_back(entries[keys[i].index]);
    }
    return result;
}

}  // namespace tovrenna
