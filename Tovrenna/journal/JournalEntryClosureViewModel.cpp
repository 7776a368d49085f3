#include "Tovrenna/journal/JournalEntryClosureViewModel.h"

namespace tovrenna {

namespace {

struct Band {
    ScoreTotal from;  // the band holds every total from here up to the next band's start
    const char* title;
    const char* subtitle;
};

constexpr const char* greatJob = "Great Job!";
constexpr const char* showedUp = "You showed up for yourself.";

// Bands in rising order; a total below the first one is "Great Job!". The last band has no upper
// limit: a total above the scale's maximum is no lighter than the maximum.
constexpr Band phqBands[] = {
    {5, "Well Done!", "It's not always easy to show up for ourselves."},
    {10, "Heard", "Your struggles and challenges are completely valid."},
    {15, "We Understand", "It's okay to not feel okay. We're here to listen without judgment."},
    {20, "We Hear You", "Life can be tough, know that you're not struggling alone."},
};
constexpr Band gadBands[] = {
    {5, "Well Done!", "It's not always easy to show up for ourselves."},
    {10, "We Understand", "Life can be tough sometimes, we're here to support you."},
    {15, "Here For You", "It's okay if you don't feel like being strong today."},
};

template <std::size_t N>
const Band* bandOf(ScoreTotal total, const Band (&bands)[N]) {
    const Band* found = nullptr;
    for (const Band& band : bands) {
        if (total >= band.from) found = &band;
    }
    return found;
}

}  // namespace

JournalEntryClosureViewModel::JournalEntryClosureViewModel(ScoreTotal phqTotal, ScoreTotal gadTotal) {
    const Band* band = gadTotal < phqTotal ? bandOf(phqTotal, phqBands) : bandOf(gadTotal, gadBands);
    if (!band) {
        title = greatJob;
        subtitle = showedUp;
        showConfetti = true;
        return;
    }
    title = band->title;
    subtitle = band->subtitle;
    showConfetti = band->from < 10;
}

JournalEntryClosureViewModel::JournalEntryClosureViewModel(ClosureTotals totals)
    : JournalEntryClosureViewModel(totals.phq, totals.gad) {}

}  // namespace tovrenna
