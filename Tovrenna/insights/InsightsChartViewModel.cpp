#include "Tovrenna/insights/InsightsChartViewModel.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/ui/UUID.h"
#include "platform/text/DayStarts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <latch>
#include <memory_resource>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace tovrenna {

namespace {

// One distinct entry id of the list: whether any record names it, and where the lists of the
// first record of each model for it were kept, with their totals.
struct IdSlot {
    ScoreTotal phqTotal = 0;
    ScoreTotal gadTotal = 0;
    std::size_t idAt = 0;  // in the table's text
    std::size_t idSize = 0;
    std::size_t phqAt = 0;  // in the kept values
    std::size_t phqSize = 0;
    std::size_t gadAt = 0;
    std::size_t gadSize = 0;
    bool recorded = false;
    bool hasPhq = false;
    bool hasGad = false;
};

// The listed entries' distinct ids in a flat open-addressed table. Each place keeps the upper
// half of its id's hash beside the slot number, and the ids' text sits in one block, so nothing is
// allocated per id and the full text is compared only where the hashes agree. Callers that look
// up many ids hash them ahead and ask for their places and slots to be fetched into the cache
// before they need them, so the look-ups of several ids wait for memory together.
class EntryIds {
public:
    explicit EntryIds(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < 2 * count) capacity *= 2;
        places_.assign(capacity, 0);
        mask_ = capacity - 1;
        slots_.reserve(count);
    }

    static std::size_t hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }

    // The slot of `id` (whose hash is `hash`), made when the id is new.
    std::size_t add(std::string_view id, std::size_t hash) {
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

    IdSlot* find(std::string_view id, std::size_t hash) {
        for (std::size_t at = hash & mask_; places_[at] != 0; at = (at + 1) & mask_)
            if (matches(places_[at], hash, id)) return &slots_[slotIn(places_[at])];
        return nullptr;
    }

    // Starts fetching the place where the look-up of `hash` begins.
    void prefetchPlace(std::size_t hash) const { __builtin_prefetch(&places_[hash & mask_]); }
    // Starts fetching the slot the look-up of `hash` is likely to end at, and its text; best once
    // the place has arrived.
    void prefetchSlot(std::size_t hash) const {
        const std::uint64_t place = places_[hash & mask_];
        if (place == 0 || (place & highHalf) != (hash & highHalf)) return;
        const IdSlot& slot = slots_[slotIn(place)];
        __builtin_prefetch(&slot);
        __builtin_prefetch(text_.data() + slot.idAt);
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

// How far ahead the passes over the entries and the records ask for the memory they will read:
// far enough for it to arrive, near enough for it to stay.
constexpr std::size_t lookAhead = 16;

// One record with an entry id, as the matching reads it: its id's hash and text (in the prepared
// text), which of the two model ids it carries, and where its values were copied (when it carries
// one of them).
struct KeyedRecord {
    std::size_t hash = 0;
    std::size_t textAt = 0;
    std::size_t textSize = 0;
    std::size_t valuesAt = 0;
    std::size_t valuesSize = 0;
    bool forPhq = false;
    bool forGad = false;
};

// The records read once, in fetch order, into a few flat blocks, so that matching them against
// the listed ids touches no record and the records can be let go of while the days are built.
// Records without an entry id are left out: they match no entry.
struct PreparedRecords {
    std::vector<KeyedRecord> keyed;
    std::string text;
    std::vector<std::int64_t> values;
};

PreparedRecords prepareRecords(const std::vector<PredictionScores>& records, const std::string& phqModelId,
                               const std::string& gadModelId) {
    PreparedRecords prepared;
    prepared.keyed.reserve(records.size());
    prepared.text.reserve(24 * records.size());
    prepared.values.reserve(9 * records.size());
    const std::size_t count = records.size();
    auto fetch = [&records](std::size_t i) {
        if (records[i].journalEntryID) __builtin_prefetch(records[i].journalEntryID->data());
        __builtin_prefetch(records[i].values.data());
    };
    for (std::size_t i = 0; i < std::min(count, lookAhead); ++i) fetch(i);
    for (std::size_t i = 0; i < count; ++i) {
        if (i + lookAhead < count) fetch(i + lookAhead);
        const PredictionScores& record = records[i];
        if (!record.journalEntryID) continue;
        const std::string& id = *record.journalEntryID;
        KeyedRecord& keyed = prepared.keyed.emplace_back();
        keyed.hash = EntryIds::hashOf(id);
        keyed.textAt = prepared.text.size();
        keyed.textSize = id.size();
        prepared.text.append(id);
        // A record without a model id matches neither; one whose model id is both ids serves both.
        keyed.forPhq = record.modelID && *record.modelID == phqModelId;
        keyed.forGad = record.modelID && *record.modelID == gadModelId;
        if (keyed.forPhq || keyed.forGad) {
            keyed.valuesAt = prepared.values.size();
            keyed.valuesSize = record.values.size();
            prepared.values.insert(prepared.values.end(), record.values.begin(), record.values.end());
        }
    }
    return prepared;
}

// Below this many records a second thread costs more than it saves.
constexpr std::size_t recordsWorthAThread = 2048;

// Prepares the records on a thread of its own, which then lets go of them, so that freeing tens
// of thousands of small blocks overlaps the building of the days. Where a thread cannot be had,
// or the records are few, the work is done on the calling thread.
class RecordPreparation {
public:
    RecordPreparation(std::vector<PredictionScores> records, std::string phqModelId, std::string gadModelId)
        : phqModelId_(std::move(phqModelId)), gadModelId_(std::move(gadModelId)) {
        if (records.size() >= recordsWorthAThread) {
            try {
                thread_ = std::thread([this, owned = std::move(records)]() mutable {
                    try {
                        prepared_ = prepareRecords(owned, phqModelId_, gadModelId_);
                    } catch (...) {
                        failure_ = std::current_exception();
                    }
                    ready_.count_down();
                    owned = {};
                });
                return;
            } catch (const std::system_error&) {
                // No thread to be had: `records` was not taken.
            }
        }
        prepared_ = prepareRecords(records, phqModelId_, gadModelId_);
        ready_.count_down();
    }
    RecordPreparation(const RecordPreparation&) = delete;
    RecordPreparation& operator=(const RecordPreparation&) = delete;
    ~RecordPreparation() {
        if (thread_.joinable()) thread_.join();
    }

    // Waits for the records to be prepared (not for them to be freed).
    PreparedRecords& prepared() {
        ready_.wait();
        if (failure_) std::rethrow_exception(failure_);
        return prepared_;
    }

private:
    const std::string phqModelId_;
    const std::string gadModelId_;
    PreparedRecords prepared_;
    std::exception_ptr failure_;
    std::latch ready_{1};
    std::thread thread_;
};

// The distinct local days of the listed entries, numbered as first met.
class DayGroups {
public:
    DayGroups() : places_(4096, 0), mask_(4095) {}

    std::size_t groupOf(platform::Date day) {
        const auto key = static_cast<std::uint64_t>(day.time_since_epoch().count());
        for (std::size_t at = spread(key) & mask_;; at = (at + 1) & mask_) {
            if (places_[at] == 0) {
                days_.push_back(day);
                places_[at] = days_.size();
                if (2 * days_.size() > places_.size()) grow();
                return days_.size() - 1;
            }
            if (days_[places_[at] - 1] == day) return places_[at] - 1;
        }
    }

    const std::vector<platform::Date>& days() const { return days_; }

private:
    static std::size_t spread(std::uint64_t key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 32); }
    void grow() {
        std::vector<std::size_t> bigger(2 * places_.size(), 0);
        const std::size_t mask = bigger.size() - 1;
        for (std::size_t group = 0; group < days_.size(); ++group) {
            const auto key = static_cast<std::uint64_t>(days_[group].time_since_epoch().count());
            std::size_t at = spread(key) & mask;
            while (bigger[at] != 0) at = (at + 1) & mask;
            bigger[at] = group + 1;
        }
        places_ = std::move(bigger);
        mask_ = mask;
    }

    std::vector<std::size_t> places_;  // group + 1; 0 for a free place
    std::size_t mask_;
    std::vector<platform::Date> days_;
};

// What one computation's rows read: the entry list they point into and the values of their
// lists. Every row holds it, so it goes with the last of them.
struct RowContents {
    InsightsChartViewModel::EntryList entries;
    std::vector<std::int64_t> values;
};

// The memory the rows of one computation are made in, one after another in a few large blocks.
// Each row's allocator holds it, so it goes when the last of them is torn down and no weak
// reference is left (on whichever thread that happens), while each row is still torn down as
// soon as it is let go of. Nothing is allocated from it once the computation ends.
struct RowMemory {
    explicit RowMemory(std::size_t bytes) : rows(std::max<std::size_t>(bytes, 1024)) {}
    std::pmr::monotonic_buffer_resource rows;
};

template <class T>
struct RowAllocator {
    using value_type = T;
    explicit RowAllocator(std::shared_ptr<RowMemory> m) noexcept : memory(std::move(m)) {}
    template <class U>
    RowAllocator(const RowAllocator<U>& other) noexcept : memory(other.memory) {}
    T* allocate(std::size_t n) { return static_cast<T*>(memory->rows.allocate(n * sizeof(T), alignof(T))); }
    // A row's memory is given back with all of the computation's.
    void deallocate(T*, std::size_t) noexcept {}
    template <class U>
    bool operator==(const RowAllocator<U>& other) const noexcept {
        return memory == other.memory;
    }
    std::shared_ptr<RowMemory> memory;
};

// The lists of an entry without a record of a model, or whose first record has none.
constexpr std::int64_t zeros[9] = {};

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
    using Row = InsightsEntryListCellViewModel;
    // The records are read into flat blocks (and then freed) beside the pass over the entries.
    RecordPreparation preparation(std::move(records), sources.phqModelId, sources.gadModelId);
    auto contents = std::make_shared<RowContents>();
    contents->entries = sources.entries ? std::move(sources.entries) : std::make_shared<const std::vector<SharedEntry>>();
    const std::vector<SharedEntry>& entries = *contents->entries;
    // The listed ids, and each entry's slot and local day.
    EntryIds ids(entries.size());
    struct Listed {
        std::size_t slot;
        std::size_t group;  // its local day's
    };
    std::vector<Listed> listing;
    listing.reserve(entries.size());
    platform::text::DayStarts dayStarts(sources.calendar);
    DayGroups groups;
    // Each entry is read in stages: its object fetched, then its id's text, then its place in
    // the table, so that the entries a few steps ahead are on their way while one is handled.
    const std::size_t count = entries.size();
    std::array<std::size_t, lookAhead> entryHashes{};
    auto fetchEntry = [&entries](std::size_t i) {
        __builtin_prefetch(&entries[i]->journalEntryID);
        __builtin_prefetch(&entries[i]->createdAt);
    };
    auto fetchEntryId = [&entries](std::size_t i) { __builtin_prefetch(entries[i]->journalEntryID.data()); };
    auto hashEntryId = [&](std::size_t i) {
        entryHashes[i % lookAhead] = EntryIds::hashOf(entries[i]->journalEntryID);
        ids.prefetchPlace(entryHashes[i % lookAhead]);
    };
    for (std::size_t i = 0; i < std::min(count, 3 * lookAhead); ++i) fetchEntry(i);
    for (std::size_t i = 0; i < std::min(count, lookAhead); ++i) fetchEntryId(i);
    for (std::size_t i = 0; i < std::min(count, lookAhead / 2); ++i) hashEntryId(i);
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 3 * lookAhead < count) fetchEntry(i + 3 * lookAhead);
        if (i + lookAhead < count) fetchEntryId(i + lookAhead);
        if (i + lookAhead / 2 < count) hashEntryId(i + lookAhead / 2);
        const JournalEntry& entry = *entries[i];
        const std::size_t slot = ids.add(entry.journalEntryID, entryHashes[i % lookAhead]);
        listing.push_back(Listed{slot, groups.groupOf(dayStarts.startOfDay(entry.createdAt))});
    }
    // One pass over the prepared records in fetch order: which ids have a record at all, and the
    // list of the first record of each model for each, copied out with its total. Ahead of a
    // record, its place in the table and then its slot are fetched.
    const PreparedRecords& prepared = preparation.prepared();
    const std::vector<KeyedRecord>& keyed = prepared.keyed;
    const std::string_view preparedText = prepared.text;
    std::vector<std::int64_t>& values = contents->values;
    values.reserve(16 * entries.size());
    const std::size_t keyedCount = keyed.size();
    for (std::size_t i = 0; i < std::min(keyedCount, lookAhead); ++i) ids.prefetchPlace(keyed[i].hash);
    for (std::size_t i = 0; i < std::min(keyedCount, lookAhead / 2); ++i) ids.prefetchSlot(keyed[i].hash);
    for (std::size_t i = 0; i < keyedCount; ++i) {
        if (i + lookAhead < keyedCount) ids.prefetchPlace(keyed[i + lookAhead].hash);
        if (i + lookAhead / 2 < keyedCount) ids.prefetchSlot(keyed[i + lookAhead / 2].hash);
        const KeyedRecord& record = keyed[i];
        IdSlot* slot = ids.find(preparedText.substr(record.textAt, record.textSize), record.hash);
        if (!slot) continue;
        slot->recorded = true;
        const bool forPhq = record.forPhq && !slot->hasPhq;
        const bool forGad = record.forGad && !slot->hasGad;
        if (!forPhq && !forGad) continue;
        const std::size_t at = values.size();
        const auto first = prepared.values.begin() + static_cast<std::ptrdiff_t>(record.valuesAt);
        const auto last = first + static_cast<std::ptrdiff_t>(record.valuesSize);
        ScoreTotal total = 0;
        for (auto value = first; value != last; ++value) total += *value;
        values.insert(values.end(), first, last);
        if (forPhq) {
            slot->hasPhq = true;
            slot->phqAt = at;
            slot->phqSize = record.valuesSize;
            slot->phqTotal = total;
        }
        if (forGad) {
            slot->hasGad = true;
            slot->gadAt = at;
            slot->gadSize = record.valuesSize;
            slot->gadTotal = total;
        }
    }
    // The rows in entry-list order, each counted in its day with its totals; an id listed twice
    // gives rows of their own over the same lists. An empty or missing list reads as zeros.
    const std::int64_t* kept = values.data();
    auto list = [kept](std::size_t at, std::size_t size, std::size_t zeroCount) {
        return size == 0 ? std::span<const std::int64_t>(zeros, zeroCount) : std::span<const std::int64_t>(kept + at, size);
    };
    struct DayTally {
        ScoreTotal phq = 0;
        ScoreTotal gad = 0;
        std::size_t rows = 0;
        std::size_t index = 0;  // in the days, newest first
    };
    std::vector<DayTally> tallies(groups.days().size());
    std::vector<InsightsRow> rows;
    std::vector<std::size_t> rowGroups;
    rows.reserve(entries.size());
    rowGroups.reserve(entries.size());
    const RowAllocator<Row> allocator(std::make_shared<RowMemory>(entries.size() * (sizeof(Row) + 64)));
    const std::shared_ptr<const void> holder = contents;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IdSlot& slot = ids[listing[i].slot];
        if (!slot.recorded) continue;
        DayTally& tally = tallies[listing[i].group];
        tally.phq += slot.phqTotal;
        tally.gad += slot.gadTotal;
        ++tally.rows;
        rowGroups.push_back(listing[i].group);
        rows.push_back(std::allocate_shared<Row>(allocator, holder, entries[i], list(slot.phqAt, slot.phqSize, 9),
                                                 list(slot.gadAt, slot.gadSize, 7)));
    }
    // Only the distinct days are sorted, newest first; each row then goes to its day in
    // entry-list order.
    std::vector<std::size_t> charted;
    for (std::size_t group = 0; group < tallies.size(); ++group)
        if (tallies[group].rows != 0) charted.push_back(group);
    const std::vector<platform::Date>& dayOf = groups.days();
    std::sort(charted.begin(), charted.end(), [&dayOf](std::size_t a, std::size_t b) { return dayOf[a] > dayOf[b]; });
    std::vector<std::vector<InsightsRow>> items(charted.size());
    for (std::size_t index = 0; index < charted.size(); ++index) {
        tallies[charted[index]].index = index;
        items[index].reserve(tallies[charted[index]].rows);
    }
    for (std::size_t row = 0; row < rows.size(); ++row) items[tallies[rowGroups[row]].index].push_back(std::move(rows[row]));
    std::vector<std::string> dayIds = makeUUIDStrings(charted.size());
    std::vector<BarSectionModel> days;
    days.reserve(charted.size());
    for (std::size_t index = 0; index < charted.size(); ++index) {
        const DayTally& tally = tallies[charted[index]];
        days.emplace_back(std::move(dayIds[index]), dayOf[charted[index]], std::move(items[index]), tally.phq, tally.gad);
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
