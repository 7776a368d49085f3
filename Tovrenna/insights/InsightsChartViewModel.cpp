#include "Tovrenna/insights/InsightsChartViewModel.h"

#include "Tovrenna/model/AppStore.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tovrenna {

namespace {

// Where an entry's scores stand in the fetched records: the first record of each model, if any.
struct EntryRecords {
    const PredictionScores* phq = nullptr;
    const PredictionScores* gad = nullptr;
};

// One pass over the records, in fetch order: every entry id that has a record, with the first
// record of the PHQ and of the GAD model. A record with no model id matches neither; one whose
// model id is both ids serves both.
std::unordered_map<std::string_view, EntryRecords> indexRecords(const std::vector<PredictionScores>& records,
                                                                const std::string& phqModelId,
                                                                const std::string& gadModelId) {
    std::unordered_map<std::string_view, EntryRecords> index;
    index.reserve(records.size());
    for (const PredictionScores& record : records) {
        if (!record.journalEntryID) continue;
        EntryRecords& slot = index[*record.journalEntryID];
        if (!record.modelID) continue;
        if (!slot.phq && *record.modelID == phqModelId) slot.phq = &record;
        if (!slot.gad && *record.modelID == gadModelId) slot.gad = &record;
    }
    return index;
}

std::vector<std::int64_t> valuesOr(const PredictionScores* record, std::size_t zeros) {
    if (record && !record->values.empty()) return record->values;
    return std::vector<std::int64_t>(zeros, 0);
}

// The calendar days met so far as [start, next start), sorted, so each day costs one calendar
// computation however many entries it holds.
class DayFinder {
public:
    explicit DayFinder(const platform::text::Calendar& calendar) : calendar_(calendar) {}

    platform::Date startOfDay(platform::Date date) {
        auto at = std::upper_bound(days_.begin(), days_.end(), date,
                                   [](platform::Date d, const Day& day) { return d < day.start; });
        if (at != days_.begin() && date < std::prev(at)->next) return std::prev(at)->start;
        Day day;
        day.start = calendar_.startOfDay(date);
        std::optional<platform::Date> later = calendar_.adding(platform::text::CalendarUnit::day, 1, day.start);
        day.next = later ? calendar_.startOfDay(*later) : platform::Date::max();
        // A day that does not end after the date (a calendar oddity) is not kept, only used.
        if (!(day.start <= date && date < day.next)) return day.start;
        days_.insert(at, day);
        return day.start;
    }

private:
    struct Day {
        platform::Date start;
        platform::Date next;
    };
    const platform::text::Calendar& calendar_;
    std::vector<Day> days_;
};

}  // namespace

std::shared_ptr<InsightsChartViewModel> InsightsChartViewModel::create() {
    return std::shared_ptr<InsightsChartViewModel>(new InsightsChartViewModel());
}

InsightsChartViewModel::Sources InsightsChartViewModel::takeSources(const AppStore& store) {
    Sources sources;
    sources.entries = store.journalEntryManager()->allEntries.value();
    sources.phqModelId = store.phqModelId.value().value_or("");
    sources.gadModelId = store.gadModelId.value().value_or("");
    sources.calendar = store.services().calendar();
    return sources;
}

std::vector<BarSectionModel> InsightsChartViewModel::computeDays(const Sources& sources,
                                                                 const std::vector<PredictionScores>& records) {
    const auto index = indexRecords(records, sources.phqModelId, sources.gadModelId);
    DayFinder finder(sources.calendar);
    // Rows by day start, each day's rows in entry-list order.
    std::vector<std::pair<platform::Date, std::vector<InsightsRow>>> groups;
    std::unordered_map<platform::Date::rep, std::size_t> groupOf;
    for (const SharedEntry& entry : sources.entries) {
        auto found = index.find(entry->journalEntryID);
        if (found == index.end()) continue;
        VoiceAnalysisData values;
        values.phq = valuesOr(found->second.phq, 9);
        values.gad = valuesOr(found->second.gad, 7);
        auto row = std::make_shared<InsightsEntryListCellViewModel>(entry, std::move(values));
        const platform::Date day = finder.startOfDay(entry->createdAt);
        auto [slot, added] = groupOf.try_emplace(day.time_since_epoch().count(), groups.size());
        if (added) groups.emplace_back(day, std::vector<InsightsRow>{});
        groups[slot->second].second.push_back(std::move(row));
    }
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<BarSectionModel> days;
    days.reserve(groups.size());
    for (auto& [day, rows] : groups) days.emplace_back(day, std::move(rows));
    return days;
}

platform::runtime::Task<void> InsightsChartViewModel::updateScores(std::vector<PredictionScores> predictionScores,
                                                                   Sources sources,
                                                                   std::function<bool()> mayPublish) {
    auto self = shared_from_this();
    // The inputs go with the work and are freed with it, off the loop: tens of thousands of
    // records freed on the loop would hold it for milliseconds.
    auto inputs = std::make_unique<std::pair<Sources, std::vector<PredictionScores>>>(std::move(sources),
                                                                                      std::move(predictionScores));
    auto compute = platform::runtime::background([inputs = std::move(inputs)]() mutable {
        std::vector<BarSectionModel> days = computeDays(inputs->first, inputs->second);
        inputs.reset();
        return days;
    });
    std::vector<BarSectionModel> days = co_await compute;
    if (mayPublish && !mayPublish()) co_return;
    self->publish(days);
}

void InsightsChartViewModel::publish(std::vector<BarSectionModel>& days) {
    std::optional<std::vector<BarSectionModel>> value(std::move(days));
    _scores.set(std::move(value));
}

}  // namespace tovrenna
