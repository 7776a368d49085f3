/*
 * Picks one entry of a month by its sentiment score and draws it as a card with a date line, a
 * playable row and a close control. Nothing is cached: the choice is made again from the list
 * model's current entries whenever it is asked for. Closing the card and opening the entry both go
 * through that same list model, the latter also through the shell and the recording services.
 */
#include "Tovrenna/journal/JournalEntryMemoriesView.h"

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/journal/JournalEntryListCellView.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/text/Unicode.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tovrenna {

namespace ui = platform::ui;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [+-] digits [. digits] | [+-] . digits, then an optional exponent: nothing else, no blanks.
bool isDecimalNumber(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." and
    // "+" fail.
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < t.size() && isDigit(t[i])) ++i, ++exponent;
        // An exponent mark needs at least one digit after it: "1e5" passes, "1e" and "1e+" do not.
        if (exponent == 0) return false;
    }
    // Anything left over fails the text: "0.5 " stops at index 3 of 4.
    return i == t.size();
}

}  // namespace

double JournalEntryMemoriesView::score(const std::optional<std::string>& sentimentScore) {
    // The form is checked first because from_chars on its own would accept "nan" and "inf", and
    // would stop quietly at the first character it can't use. A text that passes is never empty,
    // which front() below relies on.
    if (!sentimentScore || !isDecimalNumber(*sentimentScore)) return 0;
    std::string_view t = *sentimentScore;
    if (t.front() == '+') t.remove_prefix(1);  // from_chars takes no plus sign
    double value = 0;
    auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    // A number out of double's range, such as "1e999", is reported as an error here and counts 0.
    if (error != std::errc{} || end != t.data() + t.size() || !std::isfinite(value)) return 0;
    return value;
}

SharedEntry JournalEntryMemoriesView::memoryEntry() const {
    std::vector<SharedEntry> candidates;
    // With the calendar card open, the candidates are the month sections the list model already
    // holds, taken in their order.
    if (isShowDateCard.value()) {
        for (const auto& section : listViewModel->currentMonthRecords.value())
            candidates.insert(candidates.end(), section->items.begin(), section->items.end());
    } else {
        // Calendar and present time are read once before the loop, so all entries are measured
        // against the same month.
        const auto calendar = listViewModel->calendar();
        const auto present = calendar.components(listViewModel->now());
        for (const auto& entry : listViewModel->allEntries.value()) {
            const auto c = calendar.components(entry->createdAt);
            // The year counts too: in March 2024 an entry of March 2023 is no candidate.
            if (c.year == present.year && c.month == present.month) candidates.push_back(entry);
        }
    }
    // The first of the highest score wins: equal scores keep the newest-first order.
    SharedEntry best;
    double bestScore = 0;
    for (const auto& entry : candidates) {
        const double s = score(entry->sentimentScore);
        // The first candidate is taken whatever its score, so a month of negative scores still
        // yields a memory. With -0.5, missing, 0.3 and 0.3 the choice moves from the first to the
        // second (0 beats -0.5), then to the third, and stays there.
        if (!best || s > bestScore) {
            best = entry;
            bestScore = s;
        }
    }
    // Null when the month has no entries; callers must check.
    return best;
}

std::string JournalEntryMemoriesView::memoryDateString() const {
    auto memory = memoryEntry();
    if (!memory) return {};
    const auto style = listViewModel->dateStyle(AppDateFormat::journalEntryMemories);
    // Uppercased by the rules of the style's own locale, the one that also gave the weekday and
    // month names.
    return platform::text::uppercased(style.format(memory->createdAt), style.local);
}

ui::View JournalEntryMemoriesView::body() const {
    auto memory = memoryEntry();
    if (!listViewModel->isShowMemory.value() || !memory) return ui::EmptyView();
    auto shell = ui::environment<MainTabViewModelKey>();
    auto services = ui::environmentObjectIfPresent<RecordingServices>();
    auto lists = listViewModel;
    // Captures the entry this drawing chose, so a tap opens the row that was shown even if the
    // choice has changed since.
    auto open = [lists, shell, services, memory] {
        // Comes before the check below, so playback stops even when there is no shell or service
        // to open the details with.
        lists->stopPlayback();
        if (!shell || !services) return;
        shell->fullScreenCover.set(
            MainTabViewFullScreenCovers::entryDetails(NewEntryModel::create(*memory, false, services->entry)));
    };
    ui::View card = ui::VStack({JournalEntryMemoriesComponentView{memoryDateString(), [lists] { lists->isShowMemory.set(false); }},
                                ui::View(JournalEntryListRow{memory, lists}).onTapGesture(open).id(memory->journalEntryID)},
                               ui::HorizontalAlignment::center, 15)
                        .padding(ui::EdgeInsets{.top = 20, .leading = 8, .bottom = 8, .trailing = 8})
                        .background(ui::RoundedRectangle(22).fill(colors::beige4))
                        .padding(ui::Edges::vertical, 20);
    return iPadHorizontalPadding(card, 16).accessibilityIdentifier("memories");
}

ui::View JournalEntryMemoriesComponentView::body() const {
    // The two spacers share the width that the texts and the close control leave over, which
    // pushes the control to the trailing end.
    return ui::HStack({ui::Spacer(),
                       ui::VStack({ui::Text(ui::Verbatim{dateString})
                                       .font(graphik(15, ui::FontWeight::medium))
                                       .foreground(colors::beige3)
                                       .accessibilityIdentifier("memoryDate"),
                                   ui::Text("Memories").font(graphik(20, ui::FontWeight::medium)).foreground(colors::beige2)},
                                  ui::HorizontalAlignment::center, 5),
                       ui::Spacer(),
                       ui::Button(ui::Image(ui::Symbol{"xmark"}).font(ui::Font::system(15)).foreground(colors::beige3),
                                  didTapOnCloseButton)
                           .accessibilityIdentifier("closeMemories")},
                      ui::VerticalAlignment::center, 0)
        .padding(ui::Edges::horizontal, 15);
}

}  // namespace tovrenna
