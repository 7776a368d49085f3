/*
 * Builds the store in a fixed sequence and keeps it in step with the settings. `create` wires the
 * entry manager, loads the saved user and subscribes the writer, then fills in the live figure and
 * the exercise list. From there a change of `currentUser` flows through `persistUser` into the
 * settings, while the six last-done dates flow out of them through `refreshExerciseCompletion`
 * into `exercises`. `makeShared` puts one such store in a process-wide slot, which `shared` reads.
 */
#include "Tovrenna/model/AppStore.h"

#include "platform/json/CodingPath.h"
#include "platform/runtime/SecureRandom.h"
#include "platform/text/NumberFormatting.h"


#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>

namespace tovrenna {

namespace {

// A function-local static is built on first use, so it does not depend on the order in which
// globals are initialised; it holds null until `makeShared` assigns it.
std::shared_ptr<AppStore>& sharedSlot() {
    static std::shared_ptr<AppStore> store;
    return store;
}
std::once_flag sharedOnce;

// Uniform over [0, bound) by rejection, so no value is favoured by the modulo.
std::uint32_t secureRandomBelow(std::uint32_t bound) {
    // `bound` must not be zero. The limit is a multiple of `bound`: for 8,001 it is 4,294,960,803,
    // so each remainder comes from exactly 536,803 draws and the 6,493 values from the limit up
    // are drawn again.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    while (true) {
        std::uint32_t draw = 0;
        if (!platform::runtime::fillSecureRandom({reinterpret_cast<unsigned char*>(&draw), sizeof draw}))
            throw std::runtime_error("the secure random source failed");
        if (draw < limit) return draw % bound;
    }
}

}  // namespace

std::string liveUsersText(const platform::text::Locale& locale) {
    // The bound is exclusive: offsets run from 0 to 8,000, which makes 84,000 reachable.
    return platform::text::formatGrouped(76'000 + secureRandomBelow(8'001), locale);
}

const std::map<std::string, std::string>& AppStore::allTopics() {
    // A map iterates in key order, so "Activities" comes first whatever the order written here.
    static const std::map<std::string, std::string> topics = {
        {"Family", "\U0001F642"},     {"Friend", "\U0001F47B"},     {"Kids", "\U0001F476"},
        {"Manager", "\U0001F4BC"},    {"Partner", "\U0001F498"},    {"Peer", "\U0001F91D"},
        {"Work", "\U0001F4D0"},       {"Pets", "\U0001F436"},       {"Activities", "\U0001F6B2"},
        {"Financials", "\U0001F4C8"}, {"Planning", "\U0001F4D2"},   {"Health", "\U0001F321"},
        {"Relationships", "\U0001F465"}, {"Weather", "\U0001F324"}, {"Home", "\U0001F3E0"},
        {"School", "\U0001F3EB"},     {"In transit", "\U0001F683"},
    };
    return topics;
}

bool AppStore::isNonSpanishLocale(const platform::text::Locale& locale) {
    // The match is exact, so another regional form such as "es_MX" counts as non-Spanish.
    return locale.identifier() != "es" && locale.identifier() != "es_US";
}

// The entries must read the member `services_`, because the parameter has already been moved from
// when they are built.
AppStore::AppStore(AppServices services)
    : services_(std::move(services)),
      lastDepressionTestDate(services_.settings, "LastDepressionTestDate"),
      lastWayOfRelaxDate(services_.settings, "LastWayOfRelaxDate"),
      lastAnxietyTestDate(services_.settings, "LastAnxietyTestDate"),
      lastMindfulBreathingDate(services_.settings, "LastMindfulBreathingDate"),
      lastThoughtDistortionDate(services_.settings, "LastThoughtDistortionDate"),
      lastAlternativeThoughtsDate(services_.settings, "LastAlternativeThoughtsDate") {}

std::shared_ptr<AppStore> AppStore::create(AppServices services) {
    // The constructor is private, so `make_shared` cannot call it; the store needs its owner now
    // because the callback below takes a weak pointer from it.
    std::shared_ptr<AppStore> store(new AppStore(std::move(services)));
    // The manager asks the store who is signed in; it must not keep the store alive.
    store->journalEntryManager_ = JournalEntryManager::create(
        store->services_, [weak = std::weak_ptr<AppStore>(store)]() -> std::optional<std::string> {
            auto self = weak.lock();
            // A destroyed store and a signed-out one give the same answer, so the manager has one
            // case to handle.
            if (!self || !self->currentUser.value()) return std::nullopt;
            return self->currentUser.value()->userID;
        });
    store->restoreUser();
    store->liveUsers_ = liveUsersText(store->services_.locale());
    // The catalogue goes in first because the refresh only marks and reorders rows already in
    // `exercises`.
    store->exercises.set(WellBeingExercises::catalogue());
    store->refreshExerciseCompletion();
    return store;
}

std::shared_ptr<AppStore> AppStore::makeShared(const AppServices& services) {
    // Threads arriving during the first call wait until the slot is filled. If `create` throws,
    // the flag stays unset and the next call tries again.
    std::call_once(sharedOnce, [&] { sharedSlot() = create(services); });
    return sharedSlot();
}

std::shared_ptr<AppStore> AppStore::shared() { return sharedSlot(); }

void AppStore::restoreUser() {
    // Text, a number or damaged data under "User" reads as nobody signed in; the key stays as it
    // is until the next change of the user rewrites it.
    if (auto data = services_.settings->data(userKey)) {
        std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
        currentUser.set(User::fromJSON(text));
    }
    // Subscribing after the restored value is set keeps that set from being written straight back.
    // The callback holds a plain `this`; `persistence_` is declared last, so it is destroyed
    // before the members the callback uses.
    persistence_ = currentUser.subscribe([this](const std::optional<User>& user) { persistUser(user); });
}

void AppStore::persistUser(const std::optional<User>& user) {
    std::string text;
    try {
        text = user ? user->toJSON() : std::string("null");
    } catch (const platform::json::EncodingError&) {
        return;  // keep the last good copy
    }
    platform::settings::Data bytes(text.begin(), text.end());
    // A write that would change nothing is not made. An absent key also says nobody is signed in,
    // so a start on the welcome screen (which signs out) leaves the settings file alone.
    const auto stored = services_.settings->object(userKey);
    if (stored ? *stored == platform::settings::SettingValue(bytes) : !user) return;
    services_.settings->set(userKey, std::move(bytes));
}

void AppStore::refreshExerciseCompletion() {
    using Type = WellBeingExercisesType;
    // The time and calendar are read once, so all six checks agree on what today is even if
    // midnight passes meanwhile.
    const platform::Date now = services_.now();
    const platform::text::Calendar calendar = services_.calendar();
    auto doneToday = [&](const UserDefault<std::optional<platform::Date>>& lastDone) {
        std::optional<platform::Date> date = lastDone.value();
        return date && calendar.isDate(*date, now);
    };
    // Edits a copy and publishes it once at the end, so subscribers never see a half-marked list.
    std::vector<WellBeingExercises> rows = exercises.value();
    setExerciseCompletion(rows, Type::iamDepressed, doneToday(lastDepressionTestDate));
    setExerciseCompletion(rows, Type::amIAnxious, doneToday(lastAnxietyTestDate));
    setExerciseCompletion(rows, Type::waysOfRelax, doneToday(lastWayOfRelaxDate));
    setExerciseCompletion(rows, Type::mindfulBreathing, doneToday(lastMindfulBreathingDate));
    setExerciseCompletion(rows, Type::thoughtDistortion, doneToday(lastThoughtDistortionDate));
    setExerciseCompletion(rows, Type::alternativeThoughts, doneToday(lastAlternativeThoughtsDate));
    // An earlier refresh may have moved finished rows to the end, so catalogue order is restored
    // before splitting. The split must be stable to keep it: positions 1, 2, 3 with 1 done become
    // 2, 3, 1.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const WellBeingExercises& a, const WellBeingExercises& b) { return a.sortOrder < b.sortOrder; });
    std::stable_partition(rows.begin(), rows.end(), [](const WellBeingExercises& row) { return !row.isCompleted; });
    exercises.set(std::move(rows));
}

JournalEntry AppStore::newEntry(bool isNotes) const {
    return JournalEntry::newEntry(isNotes, currentUser.value(), services_.loop->clock(), services_.appShortVersion);
}

}  // namespace tovrenna
