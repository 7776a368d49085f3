// The Entries tab's rebuild when the entry manager publishes a new list: 10,000 entries spread
// over five years, each with a one-kilobyte transcript, in the manager's order (by document id,
// so unrelated to their dates), in a device zone away from UTC (Berlin).
//
// - ListRebuild: the tab's lists take a wholly new list (`entriesDidChange`): the sorted copy of the
//   shared entries, the first page of 20 in month sections, and, through the tab model, the
//   calendar's month (its section and filled days; about 160 entries).
// - ListRebuildAfterOneSave: the same, when the new list differs from the last by one entry, as
//   after a save or a delete: the lists alternate between the journal and the journal with one
//   new entry (so each step adds or removes one) and, for an edit, one entry replaced.
// - CurrentMonthRecords: the calendar turns to one month of that list (`updateCurrentMonthRecords`:
//   the month's section and its filled days; about 160 entries), each of the sixty months in turn.
//   PeerLiteralMonth beside it filters the same months by computing every entry's year and month.
// - Beside the rebuild, the same three results by the plain reading of the steps, in two forms:
//   PeerLiteralOnPointers sorts the shared entries with std::stable_sort comparing through the
//   pointers, groups the page by each entry's month as the calendar computes it, and filters
//   the calendar's month by computing every entry's year and month; PeerLiteralOnCopies does the
//   same on a copy of every entry, as a list of values would.
//
//     build/bench/bench_EntryListRebuild
//
// Reported as min / median / max over repetitions (bench/Statistics.h).

#include "bench/FiveYears.h"
#include "bench/Statistics.h"

#include "Tovrenna/journal/JournalEntryListTopCardViewModel.h"
#include "Tovrenna/journal/JournalEntryListViewModel.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/JournalEntry.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/runtime/MainLoop.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Calendar.h"
#include "platform/text/TimeZone.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tovrenna;
namespace runtime = platform::runtime;
namespace text = platform::text;
using bench::deviceCalendar;
using bench::utcDay;
using platform::Date;

constexpr int entryCount = 10'000;

// Five years of entries, 2020 to 2024, at random instants; in random order as document ids give.
std::vector<SharedEntry> journal() {
    std::mt19937_64 random(7);
    std::vector<SharedEntry> entries;
    entries.reserve(entryCount);
    for (int i = 0; i < entryCount; ++i) {
        auto entry = std::make_shared<JournalEntry>();
        entry->journalEntryID = "e" + std::to_string(random());
        entry->userFK = "bench-user";
        entry->isDeleted = false;
        entry->transcription = bench::kilobyteTranscript(random);
        entry->emotions = "Calm, Hopeful";
        entry->places = "Work, Family";
        entry->createdAt = bench::instantInFiveYears(random);
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const SharedEntry& a, const SharedEntry& b) { return a->journalEntryID < b->journalEntryID; });
    return entries;
}

const std::vector<SharedEntry>& theJournal() {
    static const std::vector<SharedEntry> entries = journal();
    return entries;
}

// The calendar shows December 2024.
const Date now = utcDay(2024, 12, 15);

void BM_ListRebuild(benchmark::State& state) {
    runtime::MainLoop loop(std::make_shared<runtime::ManualClock>(now));
    AppServices services;
    services.loop = &loop;
    services.settings = platform::settings::SettingsStore::inMemory();
    services.documents = platform::cloud::SqliteDocumentStore::open(loop, ":memory:");
    services.calendar = deviceCalendar;
    services.locale = [] { return text::Locale{"en_US"}; };
    auto store = AppStore::create(services);
    auto tab = JournalEntryListViewModel::create(store);
    auto& lists = *tab->topCardListViewModel;
    // Two orders of the same entries, so every list is new against the last one and is sorted
    // whole (as the first list after a sign-in is).
    const auto& journal = theJournal();
    std::vector<SharedEntry> rotated = journal;
    std::rotate(rotated.begin(), rotated.begin() + 1, rotated.end());
    const std::vector<SharedEntry>* orders[] = {&journal, &rotated};
    std::size_t step = 0;
    for (auto _ : state) {
        lists.entriesDidChange(*orders[step++ % 2]);
        benchmark::DoNotOptimize(tab->fillDates.value().data());
    }
    if (lists.state.value().records.empty() || tab->fillDates.value().size() < 100)
        throw std::runtime_error("the rebuild listed nothing");
    state.counters["month_entries"] = static_cast<double>(tab->fillDates.value().size());
}

// One entry saved, deleted, edited: each list differs from the one before by one entry.
void BM_ListRebuildAfterOneSave(benchmark::State& state) {
    runtime::MainLoop loop(std::make_shared<runtime::ManualClock>(now));
    AppServices services;
    services.loop = &loop;
    services.settings = platform::settings::SettingsStore::inMemory();
    services.documents = platform::cloud::SqliteDocumentStore::open(loop, ":memory:");
    services.calendar = deviceCalendar;
    services.locale = [] { return text::Locale{"en_US"}; };
    auto store = AppStore::create(services);
    auto tab = JournalEntryListViewModel::create(store);
    auto& lists = *tab->topCardListViewModel;

    const auto& journal = theJournal();
    std::vector<SharedEntry> withNew = journal;
    auto saved = std::make_shared<JournalEntry>(*journal[journal.size() / 2]);
    saved->journalEntryID = "saved-now";
    saved->createdAt = now;
    withNew.insert(withNew.begin() + 1234, saved);
    std::vector<SharedEntry> edited = journal;
    auto edit = std::make_shared<JournalEntry>(*journal[journal.size() / 3]);
    edit->tag = "An edited title";
    edited[journal.size() / 3] = edit;
    const std::vector<SharedEntry>* steps[] = {&withNew, &journal, &edited, &journal};

    lists.entriesDidChange(journal);
    std::size_t step = 0;
    for (auto _ : state) {
        lists.entriesDidChange(*steps[step++ % std::size(steps)]);
        benchmark::DoNotOptimize(tab->fillDates.value().data());
    }
    if (lists.allEntries.value().size() < journal.size()) throw std::runtime_error("the list lost entries");
}

// Each of the sixty months in turn, one instant in the middle of each.
std::vector<Date> theMonths() {
    std::vector<Date> months;
    for (int year = 2020; year <= 2024; ++year)
        for (unsigned month = 1; month <= 12; ++month) months.push_back(utcDay(year, month, 15));
    return months;
}

void BM_CurrentMonthRecords(benchmark::State& state) {
    runtime::MainLoop loop(std::make_shared<runtime::ManualClock>(now));
    AppServices services;
    services.loop = &loop;
    services.settings = platform::settings::SettingsStore::inMemory();
    services.documents = platform::cloud::SqliteDocumentStore::open(loop, ":memory:");
    services.calendar = deviceCalendar;
    services.locale = [] { return text::Locale{"en_US"}; };
    auto store = AppStore::create(services);
    auto lists = JournalEntryListTopCardViewModel::create(store);
    lists->entriesDidChange(theJournal());
    const std::vector<Date> months = theMonths();
    std::size_t step = 0, shown = 0;
    for (auto _ : state) {
        std::vector<Date> days = lists->updateCurrentMonthRecords(months[step++ % months.size()]);
        shown += days.size();
        benchmark::DoNotOptimize(days.data());
    }
    if (shown == 0 || lists->currentMonthRecords.value().size() != 1) throw std::runtime_error("no month listed");
    state.counters["month_entries"] = static_cast<double>(shown) / static_cast<double>(step);
}

// The plain reading of the month filter on the sorted list: every entry's year and month.
void BM_PeerLiteralMonth(benchmark::State& state) {
    const text::Calendar calendar = deviceCalendar();
    std::vector<SharedEntry> sorted = theJournal();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SharedEntry& a, const SharedEntry& b) { return a->createdAt > b->createdAt; });
    const std::vector<Date> months = theMonths();
    std::size_t step = 0, shown = 0;
    for (auto _ : state) {
        const text::DateComponents wanted = calendar.components(months[step++ % months.size()]);
        std::vector<SharedEntry> month;
        std::vector<Date> days;
        for (const SharedEntry& e : sorted) {
            const text::DateComponents fields = calendar.components(e->createdAt);
            if (fields.year == wanted.year && fields.month == wanted.month) {
                month.push_back(e);
                days.push_back(e->createdAt);
            }
        }
        shown += days.size();
        benchmark::DoNotOptimize(days.data());
    }
    state.counters["month_entries"] = static_cast<double>(shown) / static_cast<double>(step);
}

// The month key of the plain reading: the start of the entry's day with its day set to 1.
std::optional<Date> literalMonthKey(Date createdAt, const text::Calendar& calendar) {
    text::DateComponents fields = calendar.components(calendar.startOfDay(createdAt));
    fields.day = 1;
    fields.weekday.reset();
    fields.nanosecond.reset();
    return calendar.date(fields);
}

struct LiteralResult {
    std::map<Date, std::vector<const JournalEntry*>, std::greater<>> firstPage;
    std::vector<const JournalEntry*> month;
    std::vector<Date> fillDates;
};

template <class List, class Entry>
LiteralResult literalRebuild(List sorted, Entry entryOf) {
    const text::Calendar calendar = deviceCalendar();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const auto& a, const auto& b) { return entryOf(a).createdAt > entryOf(b).createdAt; });
    LiteralResult result;
    const std::size_t page = std::min<std::size_t>(sorted.size(), 20);
    for (std::size_t i = 0; i < page; ++i) {
        const JournalEntry& e = entryOf(sorted[i]);
        result.firstPage[literalMonthKey(e.createdAt, calendar).value_or(now)].push_back(&e);
    }
    const text::DateComponents wanted = calendar.components(now);
    for (const auto& item : sorted) {
        const JournalEntry& e = entryOf(item);
        const text::DateComponents fields = calendar.components(e.createdAt);
        if (fields.year == wanted.year && fields.month == wanted.month) {
            result.month.push_back(&e);
            result.fillDates.push_back(e.createdAt);
        }
    }
    return result;
}

void BM_PeerLiteralOnPointers(benchmark::State& state) {
    const auto& entries = theJournal();
    std::size_t monthEntries = 0;
    for (auto _ : state) {
        LiteralResult result = literalRebuild(entries, [](const SharedEntry& e) -> const JournalEntry& { return *e; });
        monthEntries = result.fillDates.size();
        benchmark::DoNotOptimize(result.fillDates.data());
    }
    state.counters["month_entries"] = static_cast<double>(monthEntries);
}

void BM_PeerLiteralOnCopies(benchmark::State& state) {
    const auto& entries = theJournal();
    std::size_t monthEntries = 0;
    for (auto _ : state) {
        std::vector<JournalEntry> copies;
        copies.reserve(entries.size());
        for (const SharedEntry& e : entries) copies.push_back(*e);
        LiteralResult result = literalRebuild(std::move(copies), [](const JournalEntry& e) -> const JournalEntry& { return e; });
        monthEntries = result.fillDates.size();
        benchmark::DoNotOptimize(result.fillDates.data());
    }
    state.counters["month_entries"] = static_cast<double>(monthEntries);
}

}  // namespace

BENCHMARK(BM_ListRebuild)->Unit(benchmark::kMillisecond)->Repetitions(7)->Apply(bench::minMedianMax);
BENCHMARK(BM_ListRebuildAfterOneSave)->Unit(benchmark::kMillisecond)->Repetitions(7)->Apply(bench::minMedianMax);
BENCHMARK(BM_CurrentMonthRecords)->Unit(benchmark::kMicrosecond)->Repetitions(7)->Apply(bench::minMedianMax);
BENCHMARK(BM_PeerLiteralMonth)->Unit(benchmark::kMicrosecond)->Repetitions(7)->Apply(bench::minMedianMax);
BENCHMARK(BM_PeerLiteralOnPointers)->Unit(benchmark::kMillisecond)->Repetitions(7)->Apply(bench::minMedianMax);
BENCHMARK(BM_PeerLiteralOnCopies)->Unit(benchmark::kMillisecond)->Repetitions(7)->Apply(bench::minMedianMax);
