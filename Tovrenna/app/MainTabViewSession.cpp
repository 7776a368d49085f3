/*
 * Runs the signed-in shell's start-up chain and keeps the subscriptions that react to version,
 * foreground, network and location changes. Subscriptions are made before the first read, and the
 * chain then runs one awaited step at a time. Results meet in the store and the shell's model: the
 * watchers read the store's version flag and user, and write the alert flag, the toast and the
 * user's location. A location change takes a longer path, since it starts a task that geocodes it,
 * updates the user in memory and may then write to the cloud.
 */
#include "Tovrenna/app/MainTabViewSession.h"

#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/services/ServiceConfig.h"
#include "Tovrenna/services/StoreCloudReads.h"
#include "Tovrenna/services/StoreUserSession.h"
#include "Tovrenna/ui/NotificationNames.h"
#include "Tovrenna/ui/UUID.h"
#include "platform/cloud/Authentication.h"
#include "platform/net/URLEncoding.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/ui/AppLifecycle.h"

namespace tovrenna {

namespace runtime = platform::runtime;
namespace observe = platform::observe;

std::shared_ptr<MainTabViewSession> MainTabViewSession::create(std::shared_ptr<AppStore> store,
                                                               std::shared_ptr<MainTabViewModel> viewModel,
                                                               std::shared_ptr<Reachability> reachability) {
    return std::shared_ptr<MainTabViewSession>(
        new MainTabViewSession(std::move(store), std::move(viewModel), std::move(reachability)));
}

void MainTabViewSession::print(std::string line) const {
    // Without a console service the line is dropped.
    if (const auto& console = store_->services().console) console->print(std::move(line));
}

// The session is passed by value so that the coroutine frame owns it, which keeps it alive across
// each co_await even if the view lets go of it.
runtime::Task<void> MainTabViewSession::loadSession(std::shared_ptr<MainTabViewSession> self) {
    // The watchers first, so the version check below is seen by the gate.
    self->start();
    // A separate owner of the store, used by the steps that follow.
    std::shared_ptr<AppStore> store = self->store_;
    const bool loaded = co_await fetchUser(store);
    if (!loaded) {
        const auto& auth = store->services().auth;
        // Tells the two failures apart: with no current account the chain just ends, while an
        // account that is still signed in gets the log line and the splash lifted.
        if (auth && auth->currentAccount()) {
            self->print("No user profile could be read for the signed-in account; the start-up reads are skipped");
            store->services().notifications->post(notificationNames::hideSplashScreen);
        }
        co_return;
    }
    // The awaited calls hold back the next step until they finish; the two listener calls are
    // plain calls and the chain moves straight on.
    co_await fetchEmojiPredictions(store);
    listenToEmotionsList(store);
    co_await checkAppVersion(store);
    listenToModelIds(store);
    co_await fetchVoiceMail(store);
}

std::optional<std::string> MainTabViewSession::appStorePageURL() {
    auto address = ServiceConfig::current()->value(ServiceSetting::appStorePageURL);
    // An unset setting and one that is not a web address both give none, so a caller has one case
    // to handle.
    if (!address || !platform::net::isHTTPAddress(*address)) return std::nullopt;
    return address;
}

void MainTabViewSession::start() {
    // Drops earlier subscriptions first, so a second start() does not make each event fire twice.
    stop();
    // Needs a session already owned by a shared_ptr, which create() ensures. The callbacks lock
    // this weak pointer, so a subscription does not keep the session alive and does nothing once
    // it is gone.
    std::weak_ptr<MainTabViewSession> weak = weak_from_this();
    watchers_.push_back(store_->isValidAppVersion.subscribe([weak](bool valid) {
        if (auto self = weak.lock(); self && !valid) self->isShowAppVersionAlert.set(true);
    }));
    watchers_.push_back(store_->services().notifications->addObserver(
        platform::ui::willEnterForegroundNotification, [weak](const observe::Notification&) {
            if (auto self = weak.lock(); self && !self->store_->isValidAppVersion.value())
                self->isShowAppVersionAlert.set(true);
        }));
    // Without a reachability object there is no connectivity watcher and so no toast; the others
    // still start.
    if (reachability_)
        watchers_.push_back(reachability_->publisher([weak](const platform::net::NetworkPath& path) {
            if (auto self = weak.lock()) self->showConnectivity(path.isSatisfied());
        }));
    const auto& location = viewModel_->locationManager;
    watchers_.push_back(location->locationStatus.subscribe([location](const std::optional<LocationAuthorizationStatus>& status) {
        // An empty status means the choice is still open, so nothing starts until a later value
        // arrives.
        if (status && *status != LocationAuthorizationStatus::denied) location->startLocationUpdates();
    }));
    watchers_.push_back(location->lastLocation.subscribe([weak](const std::optional<Location>& where) {
        auto self = weak.lock();
        if (!self || !where) return;
        // Geocoding suspends, so it runs as its own task on the store's loop; the task holds the
        // locked session until it ends. Each non-empty location starts another one.
        runtime::spawn(locationToProfile(self), *self->store_->services().loop);
    }));
}

void MainTabViewSession::stop() {
    for (auto& watcher : watchers_) watcher.cancel();
    // Emptied after cancelling, so stop() can be called again, or before the first start(),
    // without effect.
    watchers_.clear();
}

void MainTabViewSession::showConnectivity(bool satisfied) {
    if (satisfied) {
        // Also takes down a toast left from an earlier loss of connection.
        viewModel_->noInternetToast.set(std::nullopt);
        return;
    }
    GenericToast toast;
    toast.id = makeUUIDString();
    toast.title = "No Internet Connection";
    toast.okTitle = "OK";
    toast.alignment = platform::ui::Alignment::top();
    // The toast is stored inside this model, so a strong capture would make the model own itself
    // and never be freed.
    toast.didTapOnAction = [weak = std::weak_ptr<MainTabViewModel>(viewModel_)] {
        if (auto model = weak.lock()) model->noInternetToast.set(std::nullopt);
    };
    viewModel_->noInternetToast.set(std::move(toast));
}

runtime::Task<void> MainTabViewSession::locationToProfile(std::shared_ptr<MainTabViewSession> self) {
    std::optional<Placemark> placemark;
    try {
        placemark = co_await self->viewModel_->locationManager->reverseGeocodeLastLocation();
    } catch (const runtime::CancelledError&) {
        // Cancellation is passed on ahead of the general handler, so a cancelled task ends as
        // cancelled and prints no geocoding error.
        throw;
    } catch (const std::exception& e) {
        self->print(std::string("GeoCodeLocationError: ") + e.what());
        co_return;
    }
    if (!placemark || !placemark->locality || !placemark->country) co_return;
    // Read after the await, so the edit starts from the user as it is now and not as it was when
    // geocoding began. The copy is changed in full and then set once.
    std::optional<User> user = self->store_->currentUser.value();
    if (!user) co_return;
    // Locality "Lyon" and country "France" give "Lyon, France".
    user->location = *placemark->locality + ", " + *placemark->country;
    user->updatedAt = self->store_->services().now();
    self->store_->currentUser.set(*user);
    // The user in memory has already changed here; while either flag is false the new location
    // stays local and no write is made.
    if (!self->store_->isUserUpdatedFromAPI || !self->store_->isUpdatedStreak) co_return;
    try {
        auto write = update(*self->store_->services().documents, *user, platform::cloud::Write::merge);
        co_await write;
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        // A failed write leaves the location in memory as set and is printed under the same prefix
        // as a failed geocoding.
        self->print(std::string("GeoCodeLocationError: ") + e.what());
    }
}

}  // namespace tovrenna
