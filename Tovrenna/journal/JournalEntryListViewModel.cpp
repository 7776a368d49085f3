/*
 * Wires the tab's observable values together, so that writing one brings the others up to date.
 * Changed entries and a newly set month both lead to updateFillDates, which asks the top card's
 * model for the month's dates and publishes them. A write to the calendar switch instead holds
 * updateRecords down for a moment.
 */
#include "Tovrenna/journal/JournalEntryListViewModel.h"

#include "Tovrenna/model/Dispatch.h"

namespace tovrenna {

std::shared_ptr<JournalEntryListViewModel> JournalEntryListViewModel::create(std::shared_ptr<AppStore> store,
                                                                           JournalEntryListPlaybackServices playback) {
    // The subscriptions are made only after the shared pointer exists, because the delayed task
    // needs a weak pointer taken from it. They capture a plain pointer, so they don't keep the
    // model alive.
    std::shared_ptr<JournalEntryListViewModel> model(new JournalEntryListViewModel(std::move(store), std::move(playback)));
    JournalEntryListViewModel* self = model.get();
    // The first rebuild ran while the lists were made, before anyone listened: the calendar's
    // days stay empty until the tab is shown, the calendar turns or the entries change.
    self->serverCancelable_ = self->topCardListViewModel->onServerEntryUpdatePublisher.subscribe([self](bool) {
        self->updateFillDates();
    });
    self->dateCardWrites_ = self->isShowDateCard.subscribe([self, weak = std::weak_ptr(model)](bool) {
        self->updateRecords.set(false);
        dispatchOnMainAfter(self->store_->services().mainLoop(), 0.41, [weak] {
            if (auto alive = weak.lock()) alive->updateRecords.set(true);
        });
    });
    self->monthWrites_ = self->currentMonth.subscribe([self](platform::Date) { self->updateFillDates(); });
    return model;
}

// Members are initialised in the order the class declares them, so store_ comes last and may take
// the pointer by move. Declared earlier, it would leave the other two a null store.
JournalEntryListViewModel::JournalEntryListViewModel(std::shared_ptr<AppStore> store,
                                                     JournalEntryListPlaybackServices playback)
    : currentMonth(store->services().now()),
      topCardListViewModel(JournalEntryListTopCardViewModel::create(store, std::move(playback))),
      store_(std::move(store)) {}

void JournalEntryListViewModel::updateFillDates() {
    fillDates.set(topCardListViewModel->updateCurrentMonthRecords(currentMonth.value()));
}

std::string JournalEntryListViewModel::headerSubTitle() const {
    if (!isShowDateCard.value()) return "All entries";
    return topCardListViewModel->sectionTitleStyle().format(currentMonth.value());
}

}  // namespace tovrenna
