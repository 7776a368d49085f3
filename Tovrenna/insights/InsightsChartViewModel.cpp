#include "Tovrenna/insights/InsightsChartViewModel.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/ui/UUID.h"
#include "platform/text/DayStarts.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string_view>
#include <utility>

namespace tovrenna {

namespace {

using Values = std::vector<std::int64_t>;

// One distinct entry id of the list: whether any record names it, the lists of the first record
// of each model for it (moved out of the records), and how many listed entries carry it.
struct IdSlot {
    std::size_t idAt = 0;  // in the table's text
    std::size_t idSize = 0;
    bool recorded = false;
    bool hasPhq = false;
    bool hasGad = false;
    Values phq;
    Values gad;
    std::size_t uses = 0;
};

// The listed entries' distinct ids in a flat open-addressed table. Each place keeps the upper
// half of its id's hash beside the slot number, and the ids' text sits in one block, so a look-up
// rarely leaves memory it has just read; nothing is allocated per id.
class EntryIds {
public:
    explicit EntryIds(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < 2 * count) capacity *= 2;
        places_.assign(capacity, 0);
        mask_ = capacity - 1;
        slots_.reserve(count);
    }

    // The slot of `id`, made when the id is new.
    std::size_t add(std::string_view id) {
        const std::size_t hash = std::hash<std::string_view>{}(id);
        std::size_t at = hash & mask_;
        for (; places_[at] != 0; at = (at + 1) & mask_)
            if (matches(places_[at], hash, id)) return slotIn(places_[at]);
        IdSlot& slot = slots_.emplace_back();
        slot.idAt = text_.size();
        slot.idSize = id.size();
        text_.append(id);
        places_[at] = (hash & highHalf) | slots_.size();
        return slots_.size() - 1;
    }

    IdSlot* find(std::string_view id) {
        const std::size_t hash = std::hash<std::string_view>{}(id);
        for (std::size_t at = hash & mask_; places_[at] != 0; at = (at + 1) & mask_)
            if (matches(places_[at], hash, id)) return &slots_[slotIn(places_[at])];
        return nullptr;
    }

    IdSlot& operator[](std::size_t slot) { return slots_[slot]; }

private:
    static constexpr std::uint64_t highHalf = 0xFFFFFFFF00000000u;
    static std::size_t slotIn(std::uint64_t place) { return (place & ~highHalf) - 1; }
    bool matches(std::uint64_t place, std::size_t hash, std::string_view id) const {
        if ((place & highHalf) != (hash & highHalf)) return false;
        const IdSlot& slot = slots_[slotIn(place)];
        return std::string_view(text_).substr(slot.idAt, slot.idSize) == id;
    }

    std::vector<std::uint64_t> places_;  // hash's upper half | slot + 1; 0 for a free place
    std::size_t mask_ = 0;
    std::vector<IdSlot> slots_;
    std::string text_;
};

// A row's list: `zeros` zeros for none or an empty one, else the chosen list, moved out on its
// last use and copied before.
Values valuesFor(Values& chosen, bool lastUse, std::size_t zeros) {
    if (chosen.empty()) return Values(zeros, 0);
    if (lastUse) return std::move(chosen);
    return chosen;
}

// Lets go of chart days off the loop. A row that only these days hold and that nothing on the
// loop follows is freed here; any other row (shared with an open sheet or the selection, or
// followed by a view) is handed back, to be let go of on the loop, where its state lives. Nothing
// can take hold of a row anew once only these days hold it: the weak references to rows belong to
// a sheet, which holds its day's rows too.
std::vector<InsightsRow> releaseOffLoop(std::vector<BarSectionModel> days) {
    std::vector<InsightsRow> forTheLoop;
    for (BarSectionModel& day : days)
        for (InsightsRow& row : day.items) {
            if (row.use_count() == 1) {
                // Whoever let go of the row before us did so on the loop: see what it left.
                std::atomic_thread_fence(std::memory_order_acquire);
                if (row->currentProgress.subscriberCount() == 0 && row->isPlaying.subscriberCount() == 0) {
                    row.reset();
                    continue;
                }
            }
            forTheLoop.push_back(std::move(row));
        }
    return forTheLoop;
}

}  // namespace

std::shared_ptr<InsightsChartViewModel> InsightsChartViewModel::create() {
    return std::shared_ptr<InsightsChartViewModel>(new InsightsChartViewModel());
}

InsightsChartViewModel::Sources InsightsChartViewModel::takeSources(const AppStore& store) {
    return takeSources(store, std::make_shared<const std::vector<SharedEntry>>(store.journalEntryManager()->allEntries.value()));
}

InsightsChartViewModel::Sources InsightsChartViewModel::takeSources(const AppStore& store, EntryList listed) {
    Sources sources;
    sources.entries = std::move(listed);
    sources.phqModelId = store.phqModelId.value().value_or("");
    sources.gadModelId = store.gadModelId.value().value_or("");
    sources.calendar = store.services().calendar();
    return sources;
}

std::vector<BarSectionModel> InsightsChartViewModel::computeDays(Sources sources,
                                                                 std::vector<PredictionScores> records) {
    static_assert(sizeof(std::size_t) == 8, "the id table packs half a hash and a slot number in 64 bits");
    static const std::vector<SharedEntry> noEntries;
    const std::vector<SharedEntry>& entries = sources.entries ? *sources.entries : noEntries;
    // The listed ids, each entry's slot and local day, and how often each id is listed.
    EntryIds ids(entries.size());
    std::vector<std::size_t> slotOf;
    std::vector<platform::Date> dayOf;
    slotOf.reserve(entries.size());
    dayOf.reserve(entries.size());
    platform::text::DayStarts dayStarts(sources.calendar);
    for (const SharedEntry& entry : entries) {
        const std::size_t slot = ids.add(entry->journalEntryID);
        ++ids[slot].uses;
        slotOf.push_back(slot);
        dayOf.push_back(dayStarts.startOfDay(entry->createdAt));
    }
    // One pass over the records in fetch order: which ids have a record at all, and the list of
    // the first record of each model for each. A record without a model id matches neither; one
    // whose model id is both ids serves both. Each record is used up as it is read, while it is
    // at hand.
    for (PredictionScores& record : records) {
        IdSlot* slot = record.journalEntryID ? ids.find(*record.journalEntryID) : nullptr;
        if (slot) {
            slot->recorded = true;
            if (record.modelID) {
                const bool forPhq = !slot->hasPhq && *record.modelID == sources.phqModelId;
                const bool forGad = !slot->hasGad && *record.modelID == sources.gadModelId;
                slot->hasPhq = slot->hasPhq || forPhq;
                slot->hasGad = slot->hasGad || forGad;
                if (forPhq) slot->phq = forGad ? record.values : std::move(record.values);
                if (forGad) slot->gad = std::move(record.values);
            }
        }
        record = PredictionScores{};
    }
    // The rows in entry-list order, each with its day and its lists' totals, summed while at hand.
    struct Placed {
        platform::Date day;
        std::size_t row;
        ScoreTotal phq;
        ScoreTotal gad;
    };
    std::vector<InsightsRow> rows;
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        IdSlot& slot = ids[slotOf[i]];
        if (!slot.recorded) continue;
        const bool lastUse = --slot.uses == 0;
        VoiceAnalysisData values;
        values.phq = valuesFor(slot.phq, lastUse, 9);
        values.gad = valuesFor(slot.gad, lastUse, 7);
        placed.push_back(Placed{dayOf[i], rows.size(), scoreTotal(values.phq), scoreTotal(values.gad)});
        rows.push_back(std::make_shared<InsightsEntryListCellViewModel>(entries[i], std::move(values)));
    }
    // Newest day first; a day's rows in entry-list order.
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b) { return a.day != b.day ? a.day > b.day : a.row < b.row; });
    std::size_t dayCount = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) dayCount += i == 0 || placed[i].day != placed[i - 1].day;
    std::vector<std::string> dayIds = makeUUIDStrings(dayCount);
    std::vector<BarSectionModel> days;
    days.reserve(dayCount);
    for (std::size_t first = 0; first < placed.size();) {
        std::size_t end = first;
        std::vector<InsightsRow> items;
        ScoreTotal phq = 0;
        ScoreTotal gad = 0;
        for (; end < placed.size() && placed[end].day == placed[first].day; ++end) {
            items.push_back(std::move(rows[placed[end].row]));
            phq += placed[end].phq;
            gad += placed[end].gad;
        }
        days.emplace_back(std::move(dayIds[days.size()]), placed[first].day, std::move(items), phq, gad);
        first = end;
    }
    return days;
}

platform::runtime::Task<void> InsightsChartViewModel::updateScores(std::vector<PredictionScores> predictionScores,
                                                                   Sources sources,
                                                                   std::function<bool()> mayPublish) {
    auto self = shared_from_this();
    // The inputs go with the work and are freed with it, off the loop: tens of thousands of
    // records freed on the loop would hold it for milliseconds.
    auto inputs = std::make_unique<std::pair<Sources, std::vector<PredictionScores>>>(std::move(sources),
                                                                                      std::move(predictionScores));
    auto compute = platform::runtime::background([inputs = std::move(inputs)]() mutable {
        std::vector<BarSectionModel> days = computeDays(std::move(inputs->first), std::move(inputs->second));
        inputs.reset();
        return days;
    });
    std::vector<BarSectionModel> days = co_await compute;
    // After publishing, `days` holds the days replaced; refused, the ones just built. Either way
    // they are let go of off the loop.
    if (!mayPublish || mayPublish()) self->publish(days);
    auto release = platform::runtime::background([old = std::move(days)]() mutable {
        return releaseOffLoop(std::move(old));
    });
    std::vector<InsightsRow> rowsForTheLoop = co_await release;
}

void InsightsChartViewModel::publish(std::vector<BarSectionModel>& days) {
    std::optional<std::vector<BarSectionModel>> value(std::move(days));
    _scores.modify([&value](std::optional<std::vector<BarSectionModel>>& current) { current.swap(value); });
    days = value ? std::move(*value) : std::vector<BarSectionModel>{};
}

}  // namespace tovrenna
