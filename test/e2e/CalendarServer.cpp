// A test-only app for the month calendar's road: the Entries tab's header and its sliding card
// over a signed-in user's entries (this month's 5th twice and 12th at 23:30, last month's 20th),
// on an in-memory store, the device in Santiago. The card rests where the header's measured
// heights put it. Prints "URL <address>" on its first line, then serves until its standard input
// closes (or two minutes pass).

#include "RunUntilClosed.h"
#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/journal/JournalEntryListHeaderView.h"
#include "Tovrenna/journal/JournalEntryListTopCardView.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/cloud/CapturingConsole.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/ui/BrowserHost.h"

#include <iostream>

namespace ui = platform::ui;
namespace cloud = platform::cloud;
namespace runtime = platform::runtime;
namespace text = platform::text;
using namespace tovrenna;
using namespace std::chrono_literals;

namespace {

struct EntriesTabStandIn {
    std::shared_ptr<JournalEntryListViewModel> tab;

    ui::View body() const {
        // The card lies over the header as a decoration, so the page hands clicks above the card
        // (the toggle, the calendar) to the header: a plain stack's full-height card box would
        // take them.
        return ui::View(JournalEntryListHeaderView{tab})
            .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity, .alignment = ui::Alignment::top()})
            .overlay(JournalEntryListTopCardView::restingOffset(
                         JournalEntryListTopCardView{tab, tab->topCardListViewModel},
                         JournalEntryListTopCardView::topVerticalPadding(customSafeAreaInsets().top, *tab)),
                     ui::Alignment::top());
    }
};

}  // namespace

int main() {
    runtime::MainLoop loop;
    AppServices services;
    services.loop = &loop;
    services.settings = platform::settings::SettingsStore::inMemory();
    services.documents = cloud::SqliteDocumentStore::open(loop, ":memory:");
    services.console = cloud::CapturingConsole::create();
    services.calendar = [] { return text::Calendar::gregorian(text::Locale("en_US"), *text::TimeZone::named("America/Santiago")); };
    services.locale = [] { return text::Locale("en_US"); };
    auto store = AppStore::create(services);

    const text::Calendar calendar = services.calendar();
    const text::DateComponents today = calendar.components(loop.now());
    auto local = [&](int monthsBack, int day, int hour, int minute) {
        return *calendar.date({.year = today.year, .month = *today.month - monthsBack, .day = day, .hour = hour, .minute = minute});
    };
    int number = 0;
    for (platform::Date created : {local(0, 5, 9, 0), local(0, 5, 18, 0), local(0, 12, 23, 30), local(1, 20, 10, 0)}) {
        JournalEntry entry;
        entry.journalEntryID = "entry" + std::to_string(++number);
        entry.userFK = "me";
        entry.tag = "Entry " + std::to_string(number);
        entry.transcription = "A few words of entry " + std::to_string(number);
        entry.isNotes = true;
        entry.createdAt = created;
        entry.isDeleted = false;
        store->journalEntryManager()->allEntries.modify(
            [&](std::vector<SharedEntry>& all) { all.push_back(std::make_shared<const JournalEntry>(entry)); });
    }
    auto tab = JournalEntryListViewModel::create(store);
    tab->updateFillDates();  // as the tab does when it is shown

    ui::Device device = ui::Device::phone();
    ui::Host host{loop, device};
    host.setRoot(ui::View(EntriesTabStandIn{tab})
                     .environment<MainTabViewModelKey>(MainTabViewModel::create(nullptr))
                     .environment<CustomSafeAreaEnvironmentKey>(ui::EdgeInsets{})
                     .environmentObject(store)
                     .environmentObject(std::make_shared<RecordingServices>()));
    auto browser = ui::BrowserHost::start(host);
    std::cout << "URL " << browser->url() << std::endl;

    runUntilStdinCloses(loop, 120s);
    browser->stop();
    return 0;
}
