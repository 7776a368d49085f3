#pragma once
// The tab shell's state, shared by every screen under the shell through the environment
// (MainTabViewModelKey): the selected tab, the full-screen flow over the tabs, the two toasts,
// the options sheet, the custom tab bar's visibility, the location manager and the exercises
// finished since the shell appeared.
//
//     auto shell = mainTabViewModel();                       // inside a body()
//     shell->currentTab.set(MainTabViewTabItem::entitieswTabItem);
//     shell->fullScreenCover.set(MainTabViewFullScreenCovers::recordEntry());
//     shell->fullScreenCover.set(std::nullopt);              // closes the flow
//
// The shell makes one when it is first built and keeps it as long as it lives; a new sign-in
// builds a new shell and a new state. Nothing is persisted. Main loop only.

#include "Tovrenna/account/LocationManager.h"
#include "Tovrenna/model/WellBeingExercisesType.h"
#include "Tovrenna/ui/GenericToast.h"
#include "platform/cloud/Analytics.h"
#include "platform/observe/Published.h"
#include "platform/ui/Environment.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tovrenna {

class AppStore;
class InsightsViewModel;
class NewEntryModel;

enum class MainTabViewTabItem { todayTabItem = 0, entitieswTabItem = 1, insightsTabItem = 2, communityTabItem = 3, accountTabItem = 4 };

inline constexpr MainTabViewTabItem allMainTabViewTabItems[] = {
    MainTabViewTabItem::todayTabItem, MainTabViewTabItem::entitieswTabItem, MainTabViewTabItem::insightsTabItem,
    MainTabViewTabItem::communityTabItem, MainTabViewTabItem::accountTabItem};

// None outside 0...4.
std::optional<MainTabViewTabItem> mainTabViewTabItem(int rawValue);
// "Today", "Entries", "Insights", "Community", "Account" (localisation keys).
const char* title(MainTabViewTabItem tab);
// The case name, which is also the icon's image asset ("todayTabItem").
const char* caseName(MainTabViewTabItem tab);

// The flows the shell presents full screen over the tabs.
struct MainTabViewFullScreenCovers {
    struct RerecordEntry { std::shared_ptr<NewEntryModel> model; };
    struct EntryDetails { std::shared_ptr<NewEntryModel> model; };
    struct SelectTopic { std::shared_ptr<NewEntryModel> model; };
    struct ExerciseType { WellBeingExercisesType type; };
    struct RecordEntry {};
    struct PostGratitutePopup {};
    std::variant<RerecordEntry, EntryDetails, SelectTopic, ExerciseType, RecordEntry, PostGratitutePopup> value;

    static MainTabViewFullScreenCovers rerecordEntry(std::shared_ptr<NewEntryModel> m) { return {RerecordEntry{std::move(m)}}; }
    static MainTabViewFullScreenCovers entryDetails(std::shared_ptr<NewEntryModel> m) { return {EntryDetails{std::move(m)}}; }
    static MainTabViewFullScreenCovers selectTopic(std::shared_ptr<NewEntryModel> m) { return {SelectTopic{std::move(m)}}; }
    static MainTabViewFullScreenCovers exerciseType(WellBeingExercisesType t) { return {ExerciseType{t}}; }
    static MainTabViewFullScreenCovers recordEntry() { return {RecordEntry{}}; }
    static MainTabViewFullScreenCovers postGratitutePopup() { return {PostGratitutePopup{}}; }

    // "rerecording <id>", "entryDetails <id>", "select topic <id>" (the model's entry id, read
    // now), "exercise <case name>", "recordEntry", "postGratitute".
    std::string id() const;
    // Covers are the same flow when their ids are.
    bool operator==(const MainTabViewFullScreenCovers& other) const { return id() == other.id(); }
};

class MainTabViewModel {
public:
    // Logs "device_os: <system version>" and then "device_type: <model name>" to `analytics`
    // (when given). With a store it also makes the Insights tab's model, whose cards and chart are
    // then prepared before the tab is first shown.
    static std::shared_ptr<MainTabViewModel> create(std::shared_ptr<platform::cloud::Analytics> analytics,
                                                    std::shared_ptr<LocationManager> locationManager = LocationManager::shared(),
                                                    std::shared_ptr<AppStore> store = nullptr);

    platform::observe::Published<MainTabViewTabItem> currentTab{MainTabViewTabItem::todayTabItem};
    platform::observe::Published<std::optional<MainTabViewFullScreenCovers>> fullScreenCover;
    ToastHolder genericToast;
    platform::observe::Published<bool> isShowOptionsSheet{false};
    platform::observe::Published<std::function<platform::ui::View()>> showContentForOptionsView;
    // While true the shell does not draw its custom tab bar.
    platform::observe::Published<bool> isShowTabBar{false};
    const std::shared_ptr<LocationManager> locationManager;
    ToastHolder noInternetToast;
    platform::observe::Published<std::vector<WellBeingExercisesType>> completeExercise;
    // The Insights tab's model, made with the shell's model and kept as long as it lives; null
    // when the shell's model was made without a store.
    std::shared_ptr<InsightsViewModel> insightViewModel;

private:
    explicit MainTabViewModel(std::shared_ptr<LocationManager> manager) : locationManager(std::move(manager)) {}
};

// The operating system's version text, as the shell's first analytics event carries it.
std::string systemVersion();

struct MainTabViewModelKey {
    using Value = std::shared_ptr<MainTabViewModel>;
    static Value defaultValue() { return nullptr; }
};

// The shell's state from the environment (null outside the shell); inside a body() only.
inline std::shared_ptr<MainTabViewModel> mainTabViewModel() { return platform::ui::environment<MainTabViewModelKey>(); }

}  // namespace tovrenna

namespace tovrenna {
// A cover's identity as the window keys its presentation.
inline std::string presentationIdentity(const MainTabViewFullScreenCovers& cover) { return cover.id(); }
}  // namespace tovrenna
