/*
 * Turns a list of entries into ranked topic chips. create() builds the model and spawns
 * countTopics, which runs computeTopics in the background and then assigns positiveTopics;
 * displayedTopics() cuts that list to what the card shows.
 */
#include "Tovrenna/insights/InsightsSourceOfCardViewModel.h"

#include "Tovrenna/model/AppStore.h"
#include "platform/runtime/Task.h"

#include <algorithm>
#include <utility>

namespace tovrenna {

namespace {

// Both shared pointers are taken by value, so the coroutine itself keeps the card and the entries
// alive across the wait, even if the owner has dropped the card.
platform::runtime::Task<void> countTopics(std::shared_ptr<InsightsSourceOfCardViewModel> card,
                                          std::shared_ptr<const std::vector<SharedEntry>> entries) {
    auto count = platform::runtime::background(
        [entries] { return InsightsSourceOfCardViewModel::computeTopics(*entries, AppStore::allTopics()); });
    std::vector<LongTagModel> chips = co_await count;
    card->positiveTopics.set(std::move(chips));
}

}  // namespace

InsightsSourceOfCardViewModel::InsightsSourceOfCardViewModel(std::string title, std::int64_t count)
    : totalPositiveEntries(count), title(std::move(title)) {}

std::shared_ptr<InsightsSourceOfCardViewModel> InsightsSourceOfCardViewModel::create(platform::runtime::MainLoop& loop,
                                                                                     std::string title,
                                                                                     std::vector<SharedEntry> entries) {
    // The constructor is private, so make_shared could not call it. The size is read here because
    // the next statement moves the entries away.
    auto card = std::shared_ptr<InsightsSourceOfCardViewModel>(
        new InsightsSourceOfCardViewModel(std::move(title), static_cast<std::int64_t>(entries.size())));
    auto shared = std::make_shared<const std::vector<SharedEntry>>(std::move(entries));
    platform::runtime::spawn(countTopics(card, std::move(shared)), loop);
    return card;
}

std::vector<LongTagModel> InsightsSourceOfCardViewModel::displayedTopics() const {
    const std::vector<LongTagModel>& all = positiveTopics.value();
    if (isShowMore.value()) return all;
    // The smaller of 3 and the size keeps the end iterator in range: two chips give two, none give
    // an empty list.
    return std::vector<LongTagModel>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, all.size())));
}

std::vector<LongTagModel> InsightsSourceOfCardViewModel::computeTopics(const std::vector<SharedEntry>& entries,
                                                                       const std::map<std::string, std::string>& topics) {
    // Counts in the table's order; an entry adds at most one to each topic.
    std::vector<std::pair<std::map<std::string, std::string>::const_iterator, std::int64_t>> counts;
    // Maps a topic name to its index in counts. The views point at the keys of `topics`, which
    // must stay unchanged during the call.
    std::map<std::string_view, std::size_t> slotOf;
    for (auto it = topics.begin(); it != topics.end(); ++it) {
        slotOf.emplace(it->first, counts.size());
        counts.emplace_back(it, 0);
    }
    std::vector<bool> seen(counts.size());
    for (const SharedEntry& entry : entries) {
        if (!entry->places) continue;
        // The flags are per entry and are cleared for each one, so a place listed twice in one
        // entry adds 1, while the same place in two entries adds 2.
        std::fill(seen.begin(), seen.end(), false);
        for (const std::string& place : entry->placesList()) {
            auto found = slotOf.find(place);
            if (found == slotOf.end() || seen[found->second]) continue;
            seen[found->second] = true;
            ++counts[found->second].second;
        }
    }
    // The total is of mentions, not entries: one entry naming two topics adds 2.
    std::int64_t total = 0;
    for (const auto& [topic, count] : counts) total += count;
    // Sorting has to be stable so that topics with equal counts stay in the table's key order.
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<LongTagModel> chips;
    for (const auto& [topic, count] : counts) {
        // Counts are descending, so the first zero ends the list. This also protects the division:
        // when total is 0 every count is 0 and the loop stops here.
        if (count == 0) break;
        // Integer division drops the fraction: counts of 2 and 1 give 66% and 33%, and 1 of 150
        // gives 0 and is skipped.
        const std::int64_t percent = count * 100 / total;
        if (percent < 1) continue;
        chips.push_back(LongTagModel{topic->second, topic->first, std::to_string(percent) + "%"});
    }
    return chips;
}

}  // namespace tovrenna
