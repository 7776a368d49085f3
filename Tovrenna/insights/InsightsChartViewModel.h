#pragma once
// The daily score chart: the user's saved prediction scores turned into one day per calendar day
// with at least one charted entry, newest first, and the day whose sheet is open.
//
//     auto chart = InsightsChartViewModel::create();
//     auto sources = InsightsChartViewModel::takeSources(*store);     // on the loop, at fetch start
//     co_await chart->updateScores(std::move(records), std::move(sources));
//     chart->_scores.value();        // none until a computation finished; then the days
//
// A computation reads only what `takeSources` took on the main loop when its fetch began (the
// entry list, one shared copy, and both model ids), builds the days off the loop and publishes them on the
// loop in one assignment; `mayPublish` lets the caller drop a result that a newer fetch replaces.
// Only `updateScores` writes `_scores`; only the chart views write `selectedBar`.
//
// Made once by the Insights view model. Observable members: main loop only.

#include "Tovrenna/insights/BarSectionModel.h"
#include "Tovrenna/model/JournalEntryManager.h"
#include "Tovrenna/model/PredictionScores.h"
#include "platform/observe/Published.h"
#include "platform/runtime/Task.h"
#include "platform/text/Calendar.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrenna {

class AppStore;

class InsightsChartViewModel : public std::enable_shared_from_this<InsightsChartViewModel> {
public:
    static std::shared_ptr<InsightsChartViewModel> create();

    InsightsChartViewModel(const InsightsChartViewModel&) = delete;
    InsightsChartViewModel& operator=(const InsightsChartViewModel&) = delete;

    // The day whose detail sheet is open; set by a tap, cleared when the sheet closes.
    platform::observe::Published<std::optional<BarSectionModel>> selectedBar;
    // The chart days, newest first: none until a computation finished, empty when one finished
    // with nothing to chart.
    platform::observe::Published<std::optional<std::vector<BarSectionModel>>> _scores;

    // What a computation reads of the app, taken once on the main loop.
    using EntryList = std::shared_ptr<const std::vector<SharedEntry>>;
    struct Sources {
        EntryList entries;      // the entry manager's list, in its order, shared; none for empty
        std::string phqModelId;  // empty text when the store has none
        std::string gadModelId;
        platform::text::Calendar calendar;  // the device's calendar and zone at that moment
    };
    // Takes a shared copy of the store's entry list.
    static Sources takeSources(const AppStore& store);
    // Takes `listed`, a shared copy of the store's current entry list its holder keeps, so the
    // taking does not depend on the list's length.
    static Sources takeSources(const AppStore& store, EntryList listed);

    // The days for `records` (in fetch order) over `sources`, which it uses up. The rows of one
    // computation are made in memory of its own, which also keeps the entry list they point into
    // and the chosen value lists, and goes with the last of those rows. Pure; any thread.
    static std::vector<BarSectionModel> computeDays(Sources sources, std::vector<PredictionScores> records);

    // Builds the days off the loop, then, back on the loop and unless `mayPublish` answers false,
    // publishes them to `_scores` in one assignment (a swap). `selectedBar` is left as it is. The
    // days replaced (or refused) are freed off the loop, but for rows something on the loop
    // still holds or follows.
    platform::runtime::Task<void> updateScores(std::vector<PredictionScores> predictionScores, Sources sources,
                                               std::function<bool()> mayPublish = {});

private:
    InsightsChartViewModel() = default;
    // The one assignment of a computation's days, swapped with `days`, which then holds the
    // days replaced (none before the first).
    void publish(std::vector<BarSectionModel>& days);
};

}  // namespace tovrenna
