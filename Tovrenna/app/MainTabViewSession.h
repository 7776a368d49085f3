#pragma once
// The tab shell's start-up work and its watchers, apart from the view so they can be driven on
// their own:
//
//   - loadSession: load the user; once loaded, the emoji table, the emotion listener, the
//     version check, the model-id listeners and the voicemail, each after the one before. A
//     load that fails (the store logs out) starts none of them. A load that answers false while
//     the account is still signed in (no readable "Users" document) would leave the splash up
//     for good: the splash is lifted and one line says why.
//   - the version gate: "Update" when the version check turns isValidAppVersion false, and on
//     every return to the foreground while it stays false;
//   - connectivity: a fresh "No Internet Connection" toast (new id) for each path that is not
//     satisfied, none for one that is;
//   - location: updates start once the status is decided and not denied; each new location is
//     turned into "Locality, Country" on the current user (written to the cloud only once the
//     user was loaded from it); a placemark without both parts changes nothing.
//
// The shell makes one per appearance of itself; watchers live from start() to stop().
// Main loop only.

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/app/Reachability.h"
#include "Tovrenna/model/AppStore.h"
#include "platform/observe/Cancellable.h"
#include "platform/observe/Published.h"
#include "platform/runtime/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrenna {

class MainTabViewSession : public std::enable_shared_from_this<MainTabViewSession> {
public:
    static std::shared_ptr<MainTabViewSession> create(std::shared_ptr<AppStore> store,
                                                      std::shared_ptr<MainTabViewModel> viewModel,
                                                      std::shared_ptr<Reachability> reachability);

    platform::observe::Published<bool> isShowAppVersionAlert{false};

    // Starts the watchers, then the start chain.
    static platform::runtime::Task<void> loadSession(std::shared_ptr<MainTabViewSession> self);
    // (Re)starts the watchers; loadSession does this first.
    void start();
    void stop();

    // The store page the update alert opens: the setting appStorePageURL when it is an http(s)
    // address, else none (the button then only closes the alert).
    static std::optional<std::string> appStorePageURL();

private:
    MainTabViewSession(std::shared_ptr<AppStore> store, std::shared_ptr<MainTabViewModel> viewModel,
                       std::shared_ptr<Reachability> reachability)
        : store_(std::move(store)), viewModel_(std::move(viewModel)), reachability_(std::move(reachability)) {}

    void showConnectivity(bool satisfied);
    static platform::runtime::Task<void> locationToProfile(std::shared_ptr<MainTabViewSession> self);
    void print(std::string line) const;

    std::shared_ptr<AppStore> store_;
    std::shared_ptr<MainTabViewModel> viewModel_;
    std::shared_ptr<Reachability> reachability_;
    std::vector<platform::observe::Cancellable> watchers_;
};

}  // namespace tovrenna
