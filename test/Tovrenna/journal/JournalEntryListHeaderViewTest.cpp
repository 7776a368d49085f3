// The Entries tab's header and month calendar over the sliding card, on the in-memory store and
// the manual clock (device in Berlin, the clock in March 2024): heights measured once, the card's
// resting offset from them, the toggle, and the calendar filling its days as it turns, also
// before 1970, in the future and in a zone whose summer time begins at midnight.

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/journal/CalendarView.h"
#include "Tovrenna/journal/JournalEntryListHeaderView.h"
#include "Tovrenna/journal/JournalEntryListView.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/json/Codec.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "platform/ui/MonthCalendar.h"
#include "test/Tovrenna/store/StoreFixture.h"

#include <gtest/gtest.h>

namespace tovrenna::testing {
namespace {

namespace ui = platform::ui;
namespace text = platform::text;

struct HeaderTest : StoreFixture {
    std::shared_ptr<JournalEntryListViewModel> tab;
    std::shared_ptr<MainTabViewModel> shell = MainTabViewModel::create(nullptr);
    std::unique_ptr<ui::Host> host;
    std::unique_ptr<ui::Driver> driver;

    void TearDown() override {
        driver.reset();
        host.reset();
        tab.reset();
        StoreFixture::TearDown();
    }
    // Wall time in the device's zone.
    Date local(int year, int month, int day, int hour = 12, int minute = 0) {
        return *store->services().calendar().date({.year = year, .month = month, .day = day, .hour = hour, .minute = minute});
    }
    void putEntry(const std::string& id, Date createdAt) {
        JournalEntry entry;
        entry.journalEntryID = id;
        entry.userFK = "me";
        entry.tag = "Entry " + id;
        entry.transcription = "text of " + id;
        entry.isNotes = true;
        entry.createdAt = createdAt;
        entry.isDeleted = false;
        put("JournalEntries", id, json::encodeObject(entry));
        loop.runUntilIdle();
    }
    void makeTab() {
        store->journalEntryManager()->listenToEntries("me");
        loop.runUntilIdle();
        tab = JournalEntryListViewModel::create(store);
    }
    // The header under the sliding card, on the tab.
    void show(ui::Device device = ui::Device::phone()) {
        if (!tab) makeTab();
        auto services = std::make_shared<RecordingServices>();
        host = std::make_unique<ui::Host>(loop, device);
        host->setRoot(ui::View(JournalEntryListView{tab})
                          .environment<MainTabViewModelKey>(shell)
                          .environment<CustomSafeAreaEnvironmentKey>(device.safeArea)
                          .environmentObject(store)
                          .environmentObject(services));
        driver = std::make_unique<ui::Driver>(*host);
        driver->update();
    }
    ui::Query calendar() { return ui::byIdentifier(ui::MonthCalendar::calendarIdentifier); }
    // Whether the day's cell is drawn filled.
    bool isFilled(const std::string& day) {
        auto cell = driver->find(calendar()).find(ui::byIdentifier("day-" + day));
        EXPECT_TRUE(cell.has_value()) << day;
        if (!cell) return false;
        auto shape = cell->find(ui::byKind(ui::NodeKind::shape));
        if (!shape) return false;
        auto* fill = shape->element().node->last<ui::mod::Fill>();
        if (!fill || !(fill->color == ui::Color::asset("Purple2"))) return false;
        auto number = cell->find(ui::byKind(ui::NodeKind::text));
        auto* colour = number->element().node->last<ui::mod::Foreground>();
        EXPECT_TRUE(colour && colour->color == ui::Color::white()) << day;
        return true;
    }
    int filledCount() {
        int n = 0;
        for (auto& shape : driver->findAll(ui::byKind(ui::NodeKind::shape))) {
            auto* fill = shape->node->last<ui::mod::Fill>();
            if (fill && fill->color == ui::Color::asset("Purple2") && shape.closest(ui::byIdentifier(ui::MonthCalendar::gridIdentifier))) ++n;
        }
        return n;
    }
    std::vector<std::string> monthIds() {
        std::vector<std::string> ids;
        for (const auto& section : tab->topCardListViewModel->currentMonthRecords.value())
            for (const auto& entry : section->items) ids.push_back(entry->journalEntryID);
        return ids;
    }
};

TEST_F(HeaderTest, HeightsAreTakenOnceAndPlaceTheCard) {
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        tab.reset();
        ui::Device device = tablet ? ui::Device::tablet() : ui::Device::phone();
        show(device);
        EXPECT_EQ(tab->minimumHeight.value(), 0);
        driver->reportSize(ui::byIdentifier("headerTitleLine"), {340, 48});
        driver->reportSize(ui::byIdentifier("headerStack"), {340, 333});
        // Written on the loop after the layout that reported it.
        EXPECT_EQ(tab->maximumHeight.value(), 0);
        driver->update();
        const double extra = tablet ? 20 : 0;
        EXPECT_EQ(tab->minimumHeight.value(), 48 + extra);
        EXPECT_EQ(tab->maximumHeight.value(), 333 + extra);

        // A second size report (rotation, a larger text) changes nothing.
        driver->reportSize(ui::byIdentifier("headerTitleLine"), {600, 70});
        driver->reportSize(ui::byIdentifier("headerStack"), {600, 400});
        driver->update();
        EXPECT_EQ(tab->minimumHeight.value(), 48 + extra);
        EXPECT_EQ(tab->maximumHeight.value(), 333 + extra);

        // The card rests at top inset + 18 + (min + 10) closed, + max open.
        auto cardOffset = [&] { return driver->find(ui::byIdentifier("restingCard"))->node->last<ui::mod::Offset>()->y; };
        const double top = device.safeArea.top;
        EXPECT_EQ(cardOffset(), top + 18 + 48 + extra + 10);
        driver->tap(ui::byIdentifier("calendarToggle"));
        EXPECT_EQ(cardOffset(), top + 18 + 333 + extra);
    }
}

TEST_F(HeaderTest, TheToggleCircleShowsOnlyWhileTheCalendarIsOpen) {
    show();
    auto circle = [&] { return driver->find(ui::byIdentifier("calendarToggleCircle"))->node->last<ui::mod::Fill>()->color; };
    EXPECT_EQ(circle(), ui::Color::clear());
    EXPECT_EQ(driver->find(ui::byIdentifier("headerSubTitle")).text(), "All entries");
    driver->tap(ui::byIdentifier("calendarToggle"));
    EXPECT_TRUE(tab->isShowDateCard.value());
    EXPECT_EQ(circle(), ui::Color::asset("Purple2").opacity(0.2));
    EXPECT_EQ(driver->find(ui::byIdentifier("headerSubTitle")).text(), "Mar 2024");
    driver->tap(ui::byIdentifier("calendarToggle"));
    EXPECT_FALSE(tab->isShowDateCard.value());
    EXPECT_EQ(circle(), ui::Color::clear());
}

TEST_F(HeaderTest, TurningTheCalendarFillsItsDays) {
    putEntry("a", local(2024, 3, 5, 10));
    putEntry("b", local(2024, 3, 5, 15));
    putEntry("late", local(2024, 3, 12, 23, 30));   // 22:30 UTC
    putEntry("early", local(2024, 3, 20, 0, 30));   // 23:30 UTC on the 19th
    putEntry("feb", local(2024, 2, 27));
    show();
    driver->tap(ui::byIdentifier("calendarToggle"));
    // The first rebuild reached nobody: the days fill when the tab is shown or the calendar turns.
    tab->updateFillDates();
    EXPECT_EQ(tab->fillDates.value().size(), 4u);
    for (const char* day : {"2024-03-05", "2024-03-12", "2024-03-20"}) EXPECT_TRUE(isFilled(day)) << day;
    for (const char* day : {"2024-03-13", "2024-03-19", "2024-03-06", "2024-02-27"}) EXPECT_FALSE(isFilled(day)) << day;
    EXPECT_EQ(filledCount(), 3);  // the day with two entries is filled once

    // A swipe back: February's days, its section, and the sub title follow.
    driver->swipeMonthCalendar(calendar(), -1);
    EXPECT_EQ(tab->currentMonth.value(), local(2024, 2, 1, 0));
    EXPECT_TRUE(isFilled("2024-02-27"));
    EXPECT_EQ(filledCount(), 1);
    EXPECT_EQ(monthIds(), (std::vector<std::string>{"feb"}));
    EXPECT_EQ(driver->find(ui::byIdentifier("headerSubTitle")).text(), "Feb 2024");

    // Two months on by the next control: April has no entries.
    driver->tap(ui::byIdentifier(ui::MonthCalendar::nextIdentifier));
    driver->tap(ui::byIdentifier(ui::MonthCalendar::nextIdentifier));
    EXPECT_TRUE(tab->topCardListViewModel->currentMonthRecords.value().empty());
    EXPECT_TRUE(tab->fillDates.value().empty());
    EXPECT_EQ(filledCount(), 0);
    EXPECT_EQ(driver->find(ui::byIdentifier("headerSubTitle")).text(), "Apr 2024");

    // Back on March: late February cannot be selected, March's days can, and a selection
    // changes no model state.
    driver->tap(ui::byIdentifier(ui::MonthCalendar::previousIdentifier));
    EXPECT_EQ(monthIds(), (std::vector<std::string>{"early", "late", "b", "a"}));
    EXPECT_FALSE(driver->tapMonthCalendarDay(calendar(), 2024, 2, 27));
    EXPECT_TRUE(driver->tapMonthCalendarDay(calendar(), 2024, 3, 7));
    EXPECT_EQ(tab->currentMonth.value(), local(2024, 3, 1, 0));
    EXPECT_EQ(monthIds(), (std::vector<std::string>{"early", "late", "b", "a"}));
}

TEST_F(HeaderTest, DaysBefore1970AndInTheFutureFillTheirOwnDays) {
    putEntry("old", local(1969, 12, 31, 23, 30));
    putEntry("older", local(1969, 12, 1, 0, 15));
    putEntry("future", local(2031, 5, 10, 8));
    makeTab();
    tab->currentMonth.set(local(1969, 12, 15));
    show();
    EXPECT_TRUE(isFilled("1969-12-31"));
    EXPECT_TRUE(isFilled("1969-12-01"));
    EXPECT_EQ(filledCount(), 2);
    EXPECT_EQ(monthIds(), (std::vector<std::string>{"old", "older"}));

    tab->currentMonth.set(local(2031, 5, 1));
    host.reset();
    show();
    EXPECT_TRUE(isFilled("2031-05-10"));
    EXPECT_EQ(filledCount(), 1);
}

TEST_F(HeaderTest, AZoneWhoseSummerTimeBeginsAtMidnightFillsTheRightDays) {
    // Santiago skipped 11 September 2022 00:00-01:00.
    AppServices s = services();
    s.calendar = [] { return text::Calendar::gregorian(text::Locale("en_US"), *text::TimeZone::named("America/Santiago")); };
    store = AppStore::create(s);
    putEntry("eve", local(2022, 9, 10, 23, 30));
    putEntry("first", local(2022, 9, 11, 1, 5));   // the first hour of the 11th
    putEntry("next", local(2022, 9, 12, 0, 0));
    makeTab();
    tab->currentMonth.set(local(2022, 9, 20));
    show();
    for (const char* day : {"2022-09-10", "2022-09-11", "2022-09-12"}) EXPECT_TRUE(isFilled(day)) << day;
    EXPECT_EQ(filledCount(), 3);
    EXPECT_EQ(monthIds(), (std::vector<std::string>{"next", "first", "eve"}));
}

}  // namespace
}  // namespace tovrenna::testing
