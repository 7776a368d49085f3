#pragma once
// The model of one source-of card: the topics a set of entries mentions, ranked, each with its
// share of all topic mentions, and whether the card shows every chip or the first three.
//
//     auto card = InsightsSourceOfCardViewModel::create(loop, "Source of inspirations", entries);
//     card->positiveTopics.value();    // empty until the count, run off the loop, has finished
//     card->isShowMore.set(true);      // displayedTopics() now lists every chip
//
// An entry mentions a topic when one item of its places list is the topic's name exactly (case
// included); it counts once per topic however often it lists it. Shares are count × 100 / total
// mentions, truncated; a topic whose share truncates to 0 gets no chip. The count runs once, right
// after creation, on the entries handed in (shared, never changed), and its result is assigned on
// the main loop in one step; a replaced model still receives it.
//
// Observable members: main loop only.

#include "Tovrenna/insights/LongTagModel.h"
#include "Tovrenna/model/JournalEntryManager.h"
#include "platform/observe/Published.h"
#include "platform/runtime/MainLoop.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovrenna {

class InsightsSourceOfCardViewModel : public std::enable_shared_from_this<InsightsSourceOfCardViewModel> {
public:
    // Starts the count on `loop`'s background executor and returns at once.
    static std::shared_ptr<InsightsSourceOfCardViewModel> create(platform::runtime::MainLoop& loop, std::string title,
                                                                 std::vector<SharedEntry> entries);

    InsightsSourceOfCardViewModel(const InsightsSourceOfCardViewModel&) = delete;
    InsightsSourceOfCardViewModel& operator=(const InsightsSourceOfCardViewModel&) = delete;

    // How many entries the card was made with; stored, not shown.
    const std::int64_t totalPositiveEntries;
    // The chips in display order: highest count first.
    platform::observe::Published<std::vector<LongTagModel>> positiveTopics;
    // The card's heading, a localisation key.
    const std::string title;
    platform::observe::Published<bool> isShowMore{false};

    // Every chip while `isShowMore`, else the first three at most.
    std::vector<LongTagModel> displayedTopics() const;

    // The chips for `entries` against the topic table (name -> emoji). Pure; any thread.
    static std::vector<LongTagModel> computeTopics(const std::vector<SharedEntry>& entries,
                                                   const std::map<std::string, std::string>& topics);

private:
    InsightsSourceOfCardViewModel(std::string title, std::int64_t count);
};

}  // namespace tovrenna
