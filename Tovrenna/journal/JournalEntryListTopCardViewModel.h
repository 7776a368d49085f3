#pragma once
// The Entries tab's lists: a sorted copy of the signed-in user's entries and the two month lists
// built from it, the paged all-entries list (`state`) and the month the calendar shows
// (`currentMonthRecords`).
//
//     auto lists = JournalEntryListTopCardViewModel::create(store);   // follows the entry manager
//     lists->loadNextPage(*row);       // the last loaded row came into view
//     loop.advance(1s);                // ... and one second later the next 20 entries are listed
//
// Every list the entry manager publishes (once at once, then after every change) rebuilds the
// sorted list and the first page of 20 entries, drops pages loaded before and, when a page is
// still on its way, drops that page too: a page worked out from an older list never replaces
// the fresh first page, and loading ends.
//
// Entries are shared with the entry manager; lists hold pointers, never copies of entries.
// Made once by the Entries tab and kept as long as the tab shell. Main loop only; the delayed
// page holds the model weakly.

#include "Tovrenna/journal/JournalEntryListPlayback.h"
#include "Tovrenna/journal/JournalEntryListSection.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/JournalEntryManager.h"
#include "platform/observe/Cancellable.h"
#include "platform/observe/PassthroughSubject.h"
#include "platform/observe/Published.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tovrenna {

// Also the one player of the tab's rows (JournalEntryListPlayback).
class JournalEntryListTopCardViewModel : public JournalEntryListPlayback,
                                         public std::enable_shared_from_this<JournalEntryListTopCardViewModel> {
public:
    // Subscribes to the store's entry manager at once (its current list is the first rebuild).
    // The rows' recordings play on `playback` (none: every recording counts as missing).
    static std::shared_ptr<JournalEntryListTopCardViewModel> create(std::shared_ptr<AppStore> store,
                                                                    JournalEntryListPlaybackServices playback = {});

    JournalEntryListTopCardViewModel(const JournalEntryListTopCardViewModel&) = delete;
    JournalEntryListTopCardViewModel& operator=(const JournalEntryListTopCardViewModel&) = delete;

    // The all-entries list: the newest `maxEntry` entries, then `maxEntry` more per page.
    platform::observe::Published<RecordUpdater> state;
    // Whether the memories card shows; its close control hides it until the tab is left.
    platform::observe::Published<bool> isShowMemory{true};
    // The calendar month's section, or none when that month has no entries.
    platform::observe::Published<std::vector<SharedSection>> currentMonthRecords;
    // The entry manager's entries by `createdAt`, newest first; equal instants keep the manager's
    // order. Written only by this model.
    platform::observe::Published<std::vector<SharedEntry>> allEntries;
    static constexpr std::size_t maxEntry = 20;
    // Sends true after every rebuild from a new entry list.
    platform::observe::PassthroughSubject<bool> onServerEntryUpdatePublisher;

    // Follows the entry manager's list (replacing an earlier subscription).
    void subscribeToEntries();
    // Rebuilds `allEntries` and the first page from the manager's list.
    void entriesDidChange(const std::vector<SharedEntry>& entries);
    // The row of `entry` came into view. Only the last loaded entry's row asks for the next page,
    // and only while no page is on its way; the page is listed one second later.
    void loadNextPage(const JournalEntry& entry);
    // Lists a page: the records become `sections`, then loading ends (two changes of `state`).
    void finishPageLoad(std::vector<SharedSection> sections);
    // Fills `currentMonthRecords` with the month of `month` and returns the creation dates of its
    // entries, newest first. Only that month of that year counts.
    std::vector<platform::Date> updateCurrentMonthRecords(platform::Date month);

    // The calendar and title style the lists are grouped and titled in (the device's, read now).
    platform::text::Calendar calendar() const;
    AppDateFormatType sectionTitleStyle() const;
    // The present instant on the app's clock.
    platform::Date now() const;
    // Any of the app's date formats in the device's locale, zone and calendar, read now.
    AppDateFormatType dateStyle(AppDateFormat format) const;

private:
    JournalEntryListTopCardViewModel(std::shared_ptr<AppStore> store, JournalEntryListPlaybackServices playback);

    std::vector<SharedSection> sectionsOf(std::span<const SharedEntry> entries) const;
    // Moves `allEntries` to the manager's new list when it differs from the last one by one entry
    // added, removed or replaced (a save, a delete); false when the whole list must be sorted.
    bool followOneChange(const std::vector<SharedEntry>& entries);

    std::shared_ptr<AppStore> store_;
    // The manager's last list, by identity only: the same entries as `allEntries`, which keeps
    // them alive, in the manager's order.
    std::vector<const JournalEntry*> input_;
    platform::observe::Cancellable listener_;
    // Counts the entry lists received. A page notes it when requested and is dropped when a new
    // list has arrived meanwhile.
    std::uint64_t generation_ = 0;
};

}  // namespace tovrenna
