/*
 * Keeps the manager's entries sorted newest first and derives the paged month sections and one
 * calendar month from them. Each published list enters through entriesDidChange, which lets
 * followOneChange patch the sorted list or else sorts it anew, then raises generation_ and resets
 * `state` to the first page. loadNextPage prepares a longer list at once, and a delayed call
 * passes it to finishPageLoad if generation_ is still the same. The patching works only while
 * input_ and allEntries hold the same entries.
 */
#include "Tovrenna/journal/JournalEntryListTopCardViewModel.h"

#include "Tovrenna/model/Dispatch.h"
#include "platform/observe/Deliver.h"

#include <algorithm>

namespace tovrenna {

namespace observe = platform::observe;
namespace text = platform::text;
using platform::Date;

std::shared_ptr<JournalEntryListTopCardViewModel> JournalEntryListTopCardViewModel::create(
    std::shared_ptr<AppStore> store, JournalEntryListPlaybackServices playback) {
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<JournalEntryListTopCardViewModel> model(
        new JournalEntryListTopCardViewModel(std::move(store), std::move(playback)));
    // Subscribing delivers the current list, so it waits until a shared pointer owns the model;
    // weak_from_this gives an empty pointer before that.
    model->subscribeToEntries();
    return model;
}

JournalEntryListTopCardViewModel::JournalEntryListTopCardViewModel(std::shared_ptr<AppStore> store,
                                                                   JournalEntryListPlaybackServices playback)
    : JournalEntryListPlayback(store->services().mainLoop(), std::move(playback)), store_(std::move(store)) {}

text::Calendar JournalEntryListTopCardViewModel::calendar() const { return store_->services().calendar(); }

AppDateFormatType JournalEntryListTopCardViewModel::sectionTitleStyle() const {
    return dateStyle(AppDateFormat::journalEntryListCalanderStyle);
}

platform::Date JournalEntryListTopCardViewModel::now() const { return store_->services().now(); }

AppDateFormatType JournalEntryListTopCardViewModel::dateStyle(AppDateFormat format) const {
    // Read once, so that the style's time zone and calendar belong together.
    const text::Calendar c = calendar();
    return AppDateFormatType{format, store_->services().locale(), c.timeZone(), c};
}

void JournalEntryListTopCardViewModel::subscribeToEntries() {
    listener_ = store_->journalEntryManager()->allEntries.subscribe(
        [this](const std::vector<SharedEntry>& entries) { entriesDidChange(entries); }, observe::Deliver::currentValueFirst);
}

std::vector<SharedSection> JournalEntryListTopCardViewModel::sectionsOf(std::span<const SharedEntry> entries) const {
    std::vector<SharedSection> sections =
        makeSections(groupByMonth(entries, calendar()), sectionTitleStyle(), store_->services().now());
    // Months of newest-first entries usually stand in order already. A group without a key is
    // dated now, and the sort moves it ahead of months that began earlier.
    sortNewestFirst(sections);
    return sections;
}

// Compares pointers from both ends; what is left between them is the change. From [A, B, C] to [A,
// X, C], head and tail are 1, so B was removed and X added. Comparing addresses works because
// allEntries keeps the old entries alive, so no new entry can reuse one's address.
bool JournalEntryListTopCardViewModel::followOneChange(const std::vector<SharedEntry>& entries) {
    const std::size_t n = entries.size(), m = input_.size();
    std::size_t head = 0;
    while (head < n && head < m && entries[head].get() == input_[head]) ++head;
    // The tail stops where the head ended. From [A] to [A, A] the head takes the only old A;
    // counting it again would make removedCount wrap below zero.
    std::size_t tail = 0;
    while (tail < n - head && tail < m - head && entries[n - 1 - tail].get() == input_[m - 1 - tail]) ++tail;
    const std::size_t removedCount = m - head - tail, addedCount = n - head - tail;
    if (removedCount > 1 || addedCount > 1) return false;

    const std::vector<SharedEntry>& sorted = allEntries.value();
    std::optional<std::size_t> removedAt;
    if (removedCount == 1) {
        auto found = std::find_if(sorted.begin(), sorted.end(),
                                  [gone = input_[head]](const SharedEntry& e) { return e.get() == gone; });
        if (found == sorted.end()) return false;
        removedAt = static_cast<std::size_t>(found - sorted.begin());
    }
    std::optional<std::size_t> addedAt;
    if (addedCount == 1) {
        const Date created = entries[head]->createdAt;
        // Finds the run of entries with the same instant. For instants 9, 7, 7, 4 and a new 7,
        // `first` is 1 and `last` is 3, so the list is sorted in full; a new 5 gives 3 for both
        // and goes in at 3.
        auto first = std::partition_point(sorted.begin(), sorted.end(), [&](const SharedEntry& e) { return e->createdAt > created; });
        auto last = std::partition_point(first, sorted.end(), [&](const SharedEntry& e) { return e->createdAt >= created; });
        // Entries of the same instant stand in the manager's order, which only a full sort puts
        // right; the entry it replaces does not count.
        const auto equal = last - first;
        const bool replacesItsOnlyEqual = equal == 1 && removedAt && *removedAt == static_cast<std::size_t>(first - sorted.begin());
        if (equal > 0 && !replacesItsOnlyEqual) return false;
        addedAt = static_cast<std::size_t>(first - sorted.begin());
    }

    // Every `return false` stands above this point, so the caller's full sort starts from
    // unchanged lists.
    allEntries.modify([&](std::vector<SharedEntry>& list) {
        if (removedAt && addedAt && *removedAt == *addedAt) {
            list[*addedAt] = entries[head];
            return;
        }
        if (removedAt) list.erase(list.begin() + static_cast<std::ptrdiff_t>(*removedAt));
        if (addedAt) {
            // addedAt was counted before the removal. Replacing 9 by 4 in 9, 7, 5, 3 gives
            // position 3, which becomes 2 once 9 is gone: 7, 5, 4, 3.
            const std::size_t at = removedAt && *removedAt < *addedAt ? *addedAt - 1 : *addedAt;
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), entries[head]);
        }
    });
    // In the manager's order the change stands at `head`, for the removal and the insertion alike.
    // A removed entry's pointer must go, since allEntries no longer keeps that entry alive.
    if (removedCount == 1) input_.erase(input_.begin() + static_cast<std::ptrdiff_t>(head));
    if (addedCount == 1) input_.insert(input_.begin() + static_cast<std::ptrdiff_t>(head), entries[head].get());
    return true;
}

void JournalEntryListTopCardViewModel::entriesDidChange(const std::vector<SharedEntry>& entries) {
    if (!followOneChange(entries)) {
        allEntries.set(sortedNewestFirst(entries));
        input_.clear();
        input_.reserve(entries.size());
        for (const SharedEntry& e : entries) input_.push_back(e.get());
    }
    const auto& sorted = allEntries.value();
    const std::size_t firstPage = std::min(sorted.size(), maxEntry);
    ++generation_;
    // A page still on its way was worked out from the older list: it is dropped, so loading ends.
    state.set(RecordUpdater{sectionsOf(std::span(sorted.data(), firstPage)), false});
    // Sent last, so that receivers find the new lists in place.
    onServerEntryUpdatePublisher.send(true);
}

void JournalEntryListTopCardViewModel::loadNextPage(const JournalEntry& entry) {
    const RecordUpdater& current = state.value();
    if (current.isLoading) return;
    std::vector<SharedEntry> loaded;
    for (const SharedSection& section : current.records) loaded.insert(loaded.end(), section->items.begin(), section->items.end());
    // Compared by ID, so a row holding another copy of the same entry still counts.
    if (loaded.empty() || loaded.back()->journalEntryID != entry.journalEntryID) return;

    const auto& sorted = allEntries.value();
    // The loaded entries are the head of the sorted list, so the last one is usually where its
    // count says; otherwise its first occurrence counts.
    std::size_t at = loaded.size() - 1;
    if (at >= sorted.size() || sorted[at]->journalEntryID != entry.journalEntryID) {
        auto found = std::find_if(sorted.begin(), sorted.end(),
                                  [&](const SharedEntry& e) { return e->journalEntryID == entry.journalEntryID; });
        if (found == sorted.end()) return;
        at = static_cast<std::size_t>(found - sorted.begin());
    }
    // With 45 entries and 20 loaded, `at` is 19 and the page ends at 40; the next one ends at 45.
    const std::size_t nextEnd = std::min(sorted.size(), at + 1 + maxEntry);
    loaded.insert(loaded.end(), sorted.begin() + static_cast<std::ptrdiff_t>(at + 1),
                  sorted.begin() + static_cast<std::ptrdiff_t>(nextEnd));
    // All loaded entries are grouped again, not just the new ones, because a page may continue the
    // last month listed.
    std::vector<SharedSection> sections = sectionsOf(loaded);

    state.modify([](RecordUpdater& s) { s.isLoading = true; });
    dispatchOnMainAfter(store_->services().mainLoop(), 1.0,
                        [weak = weak_from_this(), requestedIn = generation_, sections = std::move(sections)]() mutable {
                            auto self = weak.lock();
                            // A page requested in generation 4 is dropped once a new list has made
                            // it 5. Nothing needs resetting here, as entriesDidChange already
                            // ended the loading.
                            if (!self || self->generation_ != requestedIn) return;
                            self->finishPageLoad(std::move(sections));
                        });
}

void JournalEntryListTopCardViewModel::finishPageLoad(std::vector<SharedSection> sections) {
    // The records go in while isLoading is still true, so loadNextPage refuses requests until they
    // are listed.
    state.modify([&](RecordUpdater& s) { s.records = std::move(sections); });
    state.modify([](RecordUpdater& s) { s.isLoading = false; });
}

std::vector<Date> JournalEntryListTopCardViewModel::updateCurrentMonthRecords(Date month) {
    const text::Calendar c = calendar();
    const auto& sorted = allEntries.value();
    // Only points into allEntries or `slow`, which is why `slow` is declared outside the branch
    // that fills it.
    std::span<const SharedEntry> filtered;
    std::vector<SharedEntry> slow;
    if (auto span = monthSpan(month, c)) {
        // Newest first: the month's entries are one run, found by halving.
        auto newer = [](const SharedEntry& e, Date limit) { return e->createdAt >= limit; };
        // The month's end is exclusive and its start inclusive: for March, an entry at 00:00 on 1
        // April is skipped and one at 00:00 on 1 March is kept.
        auto first = std::partition_point(sorted.begin(), sorted.end(), [&](const SharedEntry& e) { return newer(e, span->end); });
        auto last = std::partition_point(first, sorted.end(), [&](const SharedEntry& e) { return newer(e, span->start); });
        filtered = std::span(first, last);
    } else {
        // Without a month span, year and month are compared entry by entry; a field absent on both
        // sides counts as equal.
        const text::DateComponents wanted = c.components(month);
        for (const SharedEntry& e : sorted) {
            const text::DateComponents fields = c.components(e->createdAt);
            if (fields.year == wanted.year && fields.month == wanted.month) slow.push_back(e);
        }
        filtered = slow;
    }
    currentMonthRecords.set(makeSections(groupByMonth(filtered, c), sectionTitleStyle(), store_->services().now()));
    std::vector<Date> dates;
    dates.reserve(filtered.size());
    for (const SharedEntry& e : filtered) dates.push_back(e->createdAt);
    return dates;
}

}  // namespace tovrenna
