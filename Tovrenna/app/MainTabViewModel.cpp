/*
 * Supplies the strings and identities that tell the shell's tabs and full-screen flows apart, and
 * builds the state object they share. A tab's raw number is checked before it becomes an enum
 * value, and the two switches then give its visible title and its asset name. A flow's identity is
 * computed from its current contents at each call, and equality in the header rests on it. The
 * factory reports the device and prepares the Insights model before it hands the state out.
 */
#include "Tovrenna/app/MainTabViewModel.h"

#include "Tovrenna/insights/InsightsViewModel.h"
#include "Tovrenna/model/DeviceModel.h"
#include "Tovrenna/recording/NewEntryModel.h"

#include <sys/utsname.h>

namespace tovrenna {

std::optional<MainTabViewTabItem> mainTabViewTabItem(int rawValue) {
    if (rawValue < 0 || rawValue > 4) return std::nullopt;
    return static_cast<MainTabViewTabItem>(rawValue);
}

const char* title(MainTabViewTabItem tab) {
    switch (tab) {
    case MainTabViewTabItem::todayTabItem: return "Today";
    case MainTabViewTabItem::entitieswTabItem: return "Entries";
    case MainTabViewTabItem::insightsTabItem: return "Insights";
    case MainTabViewTabItem::communityTabItem: return "Community";
    case MainTabViewTabItem::accountTabItem: return "Account";
    }
    // Reached only by a value cast from outside the enum; without a default case the compiler can
    // still warn when a new tab has no title.
    return "";
}

const char* caseName(MainTabViewTabItem tab) {
    switch (tab) {
    case MainTabViewTabItem::todayTabItem: return "todayTabItem";
    case MainTabViewTabItem::entitieswTabItem: return "entitieswTabItem";
    case MainTabViewTabItem::insightsTabItem: return "insightsTabItem";
    case MainTabViewTabItem::communityTabItem: return "communityTabItem";
    case MainTabViewTabItem::accountTabItem: return "accountTabItem";
    }
    return "";
}

namespace {
std::string entryID(const std::shared_ptr<NewEntryModel>& model) {
    // A null model gives an empty id, so two covers of one kind without models count as the same
    // flow.
    return model ? model->journalEntry.value().journalEntryID : std::string();
}
}  // namespace

std::string MainTabViewFullScreenCovers::id() const {
    // The prefix keeps flows over one entry apart: entry "42" gives "entryDetails 42" or
    // "rerecording 42". std::visit needs an overload for each alternative, so a new flow does not
    // compile until it has an id here.
    struct Ids {
        std::string operator()(const RerecordEntry& c) const { return "rerecording " + entryID(c.model); }
        std::string operator()(const EntryDetails& c) const { return "entryDetails " + entryID(c.model); }
        std::string operator()(const SelectTopic& c) const { return "select topic " + entryID(c.model); }
        std::string operator()(const ExerciseType& c) const { return "exercise " + std::string(caseName(c.type)); }
        std::string operator()(const RecordEntry&) const { return "recordEntry"; }
        std::string operator()(const PostGratitutePopup&) const { return "postGratitute"; }
    };
    return std::visit(Ids{}, value);
}

std::string systemVersion() {
    utsname name{};
    // A failed call gives an empty text, and the event is then logged as "device_os: " with
    // nothing after it.
    if (::uname(&name) != 0) return {};
    return name.release;
}

std::shared_ptr<MainTabViewModel> MainTabViewModel::create(std::shared_ptr<platform::cloud::Analytics> analytics,
                                                           std::shared_ptr<LocationManager> locationManager,
                                                           std::shared_ptr<AppStore> store) {
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<MainTabViewModel> model(new MainTabViewModel(std::move(locationManager)));
    if (store) model->insightViewModel = InsightsViewModel::create(std::move(store));
    if (analytics) {
        analytics->logEvent("device_os: " + systemVersion());
        analytics->logEvent("device_type: " + deviceModelName());
    }
    return model;
}

}  // namespace tovrenna
