/*
 * Builds the place question around one text state that is filled from two sides, the field's
 * binding and a suggestion coroutine. Appearing subscribes to the location manager, a usable
 * location spawns suggestPlace on the main loop, and disappearing cancels the subscription held in
 * the follower. Continue copies the text into the view model's user, saves that user and then
 * navigates, in that order.
 */
#include "Tovrenna/onboarding/OnboardingLocationView.h"

#include "Tovrenna/account/LocationManager.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/onboarding/OnBoardingHeaderView.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/onboarding/OnboardingViewModel.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomTextField.h"
#include "platform/observe/Cancellable.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;
namespace runtime = platform::runtime;

namespace {

// The screen's subscription to the manager's locations, held while the screen shows.
struct LocationFollower {
    // Lives in a state object because the appear and disappear handlers are separate closures: one
    // assigns it, the other cancels it.
    platform::observe::Cancellable subscription;
};

// Both parameters are taken by value so that the coroutine frame owns them across the suspension.
// References into the subscriber's closure could dangle by the time the lookup ends.
runtime::Task<void> suggestPlace(std::shared_ptr<LocationManager> manager, ui::StateRef<std::string> location) {
    std::optional<Placemark> placemark;
    try {
        placemark = co_await manager->reverseGeocodeLastLocation();
    } catch (const runtime::CancelledError&) {
        // Passed on so that a cancelled task ends as cancelled and not as a lookup that merely
        // found nothing.
        throw;
    } catch (const std::exception&) {
        co_return;  // the person types the place
    }
    // A placemark can come back with either part missing, and half a place is not offered. With
    // locality "Lyon" and country "France" the field receives "Lyon, France".
    if (!placemark || !placemark->locality || !placemark->country) co_return;
    // Text that arrived while the lookup ran is the person's and stays.
    if (location.value().empty()) location.set(*placemark->locality + ", " + *placemark->country);
}

}  // namespace

ui::View OnboardingLocationView::body() const {
    auto location = ui::state<std::string>();
    auto router = ui::environmentObject<OnboardingRouter>();
    auto onboardingViewModel = ui::environmentObject<OnboardingViewModel>();
    auto store = ui::environmentObject<AppStore>();
    auto follower = ui::stateObject<LocationFollower>([] { return std::make_shared<LocationFollower>(); });
    const AppServices& services = store->services();

    auto appear = [location, follower, loop = services.loop] {
        auto manager = LocationManager::shared();
        manager->startLocationUpdates();
        // Assigning replaces the subscription of an earlier appearance. With currentValueFirst the
        // subscriber also gets the value already held, which may be an empty optional.
        follower->subscription = manager->lastLocation.subscribe(
            [manager, location, loop](const std::optional<Location>& where) {
                // This first test saves a lookup whose answer would be thrown away. It cannot
                // replace the test in suggestPlace, because the person may type while the lookup
                // is suspended.
                if (!location.value().empty() || !where) return;
                runtime::spawn(suggestPlace(manager, location), *loop);
            },
            platform::observe::Deliver::currentValueFirst);
    };
    auto proceed = [location, router, onboardingViewModel, settings = services.settings] {
        // The change must come before the save, which reads the view model's value; the other way
        // round the stored record would lack the place.
        onboardingViewModel->user.modify([&](User& u) { u.location = location.value(); });
        User::saveLastSignUpUser(*settings, onboardingViewModel->user.value());
        router->navigate(OnboardingDestination{onboardingDestination::BirthDateAndAge{}});
    };

    ui::View column = ui::VStack(
        {
            ui::View(OnBoardingHeaderView{.spacing = 16, .title = "Where are you from?", .fontSize = 38, .progress = 0.4, .backButtonAction = {}}),
            ui::Spacer(),
            ui::View(CustomTextField{"City Country", location.binding()}).accessibilityIdentifier("onboardingLocation.field"),
            ui::Spacer(),
            ui::Button("Continue", proceed)
                .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64,
                                            .isShowInfinityWidth = true})
                .disabled(location.value().empty())
                .accessibilityIdentifier("onboardingLocation.continue"),
        },
        ui::HorizontalAlignment::center);
    return iPadHorizontalPadding(std::move(column), 32)
        .padding(ui::Edges::top, 20)
        .padding(ui::Edges::bottom)
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .navigationBarBackButtonHidden()
        .onAppear(appear)
        .onDisappear([follower] { follower->subscription.cancel(); })
        .accessibilityIdentifier("onboardingLocation");
}

}  // namespace tovrenna
