#pragma once
// The state of the Insights tab: the two topic cards ("Source of inspirations" for the entries
// with a positive sentiment score, "Source of challenges" for the others), the daily score chart
// fed with the user's prediction scores, and the summary card's empty-state flag.
//
//     auto insights = InsightsViewModel::create(store);   // cards built, first fetch started
//     insights->chartViewModel->_scores.value();
//
// Every entry list the entry manager publishes rebuilds both cards and starts a fetch; so does
// every assignment of either model id while both are known. Each fetch takes, on the main loop
// when it starts, its number, the entry list (shared) and the model ids; its work off the loop
// reads only those; and only the newest fetch started may set the chart, so fetches finishing
// out of order leave the newer result. A failed fetch prints "fetchAllPredictions Error" and the
// error's description and leaves the chart as it was.
//
// One per tab shell (MainTabViewModel makes it), living as long as the shell. Main loop only;
// fetches keep the model alive until they end.

#include "Tovrenna/insights/InsightsChartViewModel.h"
#include "Tovrenna/insights/InsightsSourceOfCardViewModel.h"
#include "Tovrenna/model/AppStore.h"
#include "platform/observe/Cancellable.h"
#include "platform/observe/Published.h"
#include "platform/runtime/Task.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

class InsightsViewModel : public std::enable_shared_from_this<InsightsViewModel> {
public:
    static constexpr std::string_view inspirationsTitle = "Source of inspirations";
    static constexpr std::string_view challengesTitle = "Source of challenges";

    // Subscribes to the entry list (building both cards now) and then to the model ids.
    static std::shared_ptr<InsightsViewModel> create(std::shared_ptr<AppStore> store);

    InsightsViewModel(const InsightsViewModel&) = delete;
    InsightsViewModel& operator=(const InsightsViewModel&) = delete;

    // Null until the first entry list; a new model for every list.
    platform::observe::Published<std::shared_ptr<InsightsSourceOfCardViewModel>> sourceOfInspirations;
    platform::observe::Published<std::shared_ptr<InsightsSourceOfCardViewModel>> sourceOfChallenges;
    const std::shared_ptr<InsightsChartViewModel> chartViewModel;
    platform::observe::CancellableBag subScribers;
    // Written by the summary card: true once it has seen the chart computed with no day.
    platform::observe::Published<bool> isEmptyView{false};

    // Rebuilds both cards from `entries` and starts a fetch.
    void updateSources(const std::vector<SharedEntry>& entries);
    // Fetches the signed-in user's scores, leaving out those of entries deleted in the cloud, and
    // hands them to the chart. Never throws; nothing happens without a signed-in user.
    platform::runtime::Task<void> fetchAllPredictions();

    // How many fetches have started; the newest one's number.
    std::uint64_t fetchesStarted() const { return fetchSequence_; }

private:
    explicit InsightsViewModel(std::shared_ptr<AppStore> store);
    void startFetch();
    void modelIdsChanged();

    std::shared_ptr<AppStore> store_;
    std::uint64_t fetchSequence_ = 0;
    // A shared copy of the last entry list, made as it arrives, which each fetch takes whole.
    InsightsChartViewModel::EntryList listed_;
};

// Whether an entry's sentiment score text reads as a number above 0 by the POSIX locale's
// text-to-double conversion: the whole text must be consumed, and the text may not be empty or
// start with a blank or control character (NUL, tab, line feed, vertical tab, form feed, carriage
// return, space). Decimal and hexadecimal notation, exponents, signs, "inf" and "nan" are read;
// NaN is never above 0. A missing score is not positive.
bool isPositiveSentiment(const std::optional<std::string>& sentimentScore);

}  // namespace tovrenna
