/*
 * Fills the store's properties from cloud documents, by one-time reads and by listeners that stay
 * registered. The reads are coroutines that hold the store strongly until they finish; the
 * listeners lock a weak pointer in their callbacks instead. Registrations live in numbered slots
 * of the store's own vector. The version check turns both version texts into number lists and
 * compares them place by place.
 */
#include "Tovrenna/services/StoreCloudReads.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/AppVersion.h"
#include "Tovrenna/model/EmojiPredictions.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/GratitudeVoicemail.h"
#include "Tovrenna/services/ServiceConfig.h"

#include <charconv>
#include <exception>
#include <mutex>

namespace tovrenna {

namespace cloud = platform::cloud;
namespace json = platform::json;
namespace runtime = platform::runtime;

namespace {

// Fixed places in the store's listenerRegistrations, so a second start replaces the listener of
// the first instead of adding one more.
enum class ListenerSlot : std::size_t { emotionsList, phqModel, gadModel, count };

// The enumerators serve as indices, so count must stay last. The vector grows just when it is too
// short, which leaves registrations already in it where they are. The returned reference holds
// until the vector is next resized.
cloud::ListenerRegistration& slot(AppStore& store, ListenerSlot which) {
    auto& registrations = store.listenerRegistrations;
    if (registrations.size() < static_cast<std::size_t>(ListenerSlot::count))
        registrations.resize(static_cast<std::size_t>(ListenerSlot::count));
    return registrations[static_cast<std::size_t>(which)];
}

// Every field of the document as emotion -> emoji, or nothing when any value is not text.
std::optional<std::map<std::string, std::string>> emotionsOf(const json::Object& data) {
    std::map<std::string, std::string> emotions;
    for (const auto& [name, value] : data) {
        const std::string* emoji = value.getIf<std::string>();
        // One value that is not text rejects the whole document, so the caller keeps its last
        // complete table instead of a partial one. An empty document is accepted and gives an
        // empty map.
        if (!emoji) return std::nullopt;
        emotions[name] = *emoji;
    }
    return emotions;
}

// A whole signed decimal number: an optional "+" or "-", then digits only, within 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // std::from_chars reads a leading "-" but not a "+", so the plus is removed by hand. The digit
    // test then refuses "+-5", which would otherwise come out as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    // Parsing stops at the first character that does not fit, so "3beta" leaves ptr short of end
    // and is refused; a number beyond 64 bits sets error.
    if (error != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// Sets the model id from the first document of each snapshot; errors and empty answers keep
// the last id.
cloud::QueryListener modelListener(const std::shared_ptr<AppStore>& store,
                                   platform::observe::Published<std::optional<std::string>> AppStore::*property) {
    // The member pointer chooses which property to set, so the same callback serves the PHQ and
    // GAD ids.
    return [weak = std::weak_ptr<AppStore>(store), property](const cloud::QuerySnapshot* snapshot,
                                                            const cloud::CloudError*) {
        auto self = weak.lock();
        if (!self || !snapshot || snapshot->documents.empty()) return;
        ((*self).*property).set(snapshot->documents.front().id);
    };
}

// Says once for each installed configuration that the gate is off, naming the missing setting:
// without it the minimum version is never read, which must not pass unnoticed.
void reportVersionGateOff(const std::shared_ptr<const ServiceConfig>& config, AppStore& store) {
    static std::mutex mutex;
    static std::weak_ptr<const ServiceConfig> reportedFor;
    {
        // The lock ends with this block, so the console is called without holding the mutex.
        std::lock_guard lock(mutex);
        // Neither pointer ordering before the other means they share one owner, hence the same
        // installed configuration. The weak pointer does not keep an old configuration alive.
        const bool same = !reportedFor.expired() && !reportedFor.owner_before(config) && !config.owner_before(reportedFor);
        if (same) return;
        reportedFor = config;
    }
    if (const auto& console = store.services().console)
        console->print("The minimum app version is not checked: " +
                       std::string(MissingSettingError(ServiceSetting::appVersionDocumentID).what()));
}

}  // namespace

runtime::Task<void> fetchEmojiPredictions(std::shared_ptr<AppStore> store) {
    std::optional<EmojiPredictions> predictions;
    try {
        predictions = co_await fetch<EmojiPredictions>(*store->services().documents,
                                                       std::string(EmojiPredictions::documentName));
    } catch (const runtime::CancelledError&) {
        // Leaves before the assignment below, so a cancelled read keeps the previous table, while
        // other failures replace it with nothing.
        throw;
    } catch (const std::exception&) {
    }
    store->emojiPredictions = std::move(predictions);
}

void listenToEmotionsList(const std::shared_ptr<AppStore>& store) {
    auto listener = [weak = std::weak_ptr<AppStore>(store)](const cloud::DocumentSnapshot* snapshot,
                                                           const cloud::CloudError*) {
        auto self = weak.lock();
        if (!self || !snapshot || !snapshot->data) return;
        if (auto emotions = emotionsOf(*snapshot->data)) self->allEmotions.set(std::move(*emotions));
    };
    // The right side of an assignment is evaluated first, so the new listener is registered before
    // the earlier registration in the slot is overwritten.
    slot(*store, ListenerSlot::emotionsList) = store->services().documents->listen(
        std::string(emotionsListCollection), std::string(emotionsListDocument), std::move(listener));
}

runtime::Task<void> checkAppVersion(std::shared_ptr<AppStore> store) {
    std::shared_ptr<const ServiceConfig> config = ServiceConfig::current();
    std::optional<std::string> documentID = config->value(ServiceSetting::appVersionDocumentID);
    if (!documentID) {
        reportVersionGateOff(config, *store);
        co_return;
    }
    try {
        AppVersion version = co_await fetch<AppVersion>(*store->services().documents, *documentID);
        // Set just after a successful read. An app without a version of its own gets false here,
        // whatever the minimum says.
        store->isValidAppVersion.set(isAppVersionSupported(*store, version.minVersion));
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception&) {
        // The gate stays as it was: a read that fails must not lock the user out.
    }
}

void listenToModelIds(const std::shared_ptr<AppStore>& store) {
    cloud::DocumentStore& documents = *store->services().documents;
    auto modelsOf = [](const char* type) {
        return cloud::Query{std::string(modelCollection)}.whereEqual("Type", type);
    };
    slot(*store, ListenerSlot::phqModel) = documents.listen(modelsOf("PHQ"), modelListener(store, &AppStore::phqModelId));
    slot(*store, ListenerSlot::gadModel) = documents.listen(modelsOf("GAD"), modelListener(store, &AppStore::gadModelId));
}

runtime::Task<void> fetchVoiceMail(std::shared_ptr<AppStore> store) {
    // The copy keeps userID usable across the await even if the store's user changes meanwhile;
    // the id doubles as the document id.
    std::optional<User> user = store->currentUser.value();
    if (!user) co_return;
    std::optional<GratitudeVoicemail> voiceMail;
    try {
        voiceMail = co_await fetch<GratitudeVoicemail>(*store->services().documents, user->userID);
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception&) {
    }
    // A failed read clears an earlier record, unlike the version flag, which keeps its value.
    store->voiceMail.set(std::move(voiceMail));
}

bool isAppVersionSupported(const AppStore& store, std::string_view minimumVersion) {
    return isAppVersionSupported(store.services().appShortVersion, minimumVersion);
}

bool isAppVersionSupported(const std::optional<std::string>& appVersion, std::string_view minimumVersion) {
    if (!appVersion) return false;
    std::vector<std::int64_t> app = versionNumbers(*appVersion);
    std::vector<std::int64_t> minimum = versionNumbers(minimumVersion);
    // Tested before the minimum, so an app version without numbers fails even when the minimum has
    // none either.
    if (app.empty()) return false;
    if (minimum.empty()) return true;
    // Missing places count as zero, so 2.0 stays below 2.0.1 and 2.0.1 meets 2.0.
    const std::size_t length = std::max(app.size(), minimum.size());
    app.resize(length, 0);
    minimum.resize(length, 0);
    // The first differing place decides: 2.10 against 2.9 ties on 2, then 10 > 9 meets the
    // minimum, where comparing text would say the opposite. Equal versions fall through to true.
    for (std::size_t i = 0; i < length; ++i)
        if (app[i] != minimum[i]) return app[i] > minimum[i];
    return true;
}

std::vector<std::int64_t> versionNumbers(std::string_view version) {
    std::vector<std::int64_t> numbers;
    while (true) {
        const std::size_t dot = version.find('.');
        // With no dot left, substr takes the rest, so the last part is read here too. A part left
        // out moves later numbers one place to the left: "1.x.3" compares like 1.3.
        if (auto number = wholeNumber(version.substr(0, dot))) numbers.push_back(*number);
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return numbers;
}

}  // namespace tovrenna
