// A test-only app for the browser road through the onboarding's last steps: the welcome flow's
// own destination table on a navigation stack that starts at the goal step, for an account that
// is signed in and has no profile yet, on real stores in a temporary folder. Its root switches
// on the store's current user as the app's root does: the welcome flow while there is none, a
// signed-in stand-in for the tab shell (its road is the shell's) once there is. Prints
// "URL <address>" first and "SIGNED IN <user JSON>" when the onboarding ends, and serves until
// its standard input closes (or two minutes pass).

#include "RunUntilClosed.h"
#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/onboarding/OnboardingViewModel.h"
#include "Tovrenna/onboarding/WelcomeView.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/cloud/CapturingConsole.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/Environment.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace ui = platform::ui;
namespace cloud = platform::cloud;
namespace runtime = platform::runtime;
using namespace tovrenna;
using namespace std::chrono_literals;

namespace {

struct OnboardingEndRoot {
    std::shared_ptr<OnboardingRouter> router;
    std::shared_ptr<OnboardingViewModel> model;

    ui::View body() const {
        auto store = ui::environmentObject<AppStore>();
        if (const auto& user = store->currentUser.value()) {
            return ui::VStack({ui::Text("Signed in").font(graphik(28, ui::FontWeight::medium)),
                               ui::Text(ui::Verbatim{user->firstName.value_or("")}).accessibilityIdentifier("signedIn.name")},
                              ui::HorizontalAlignment::center, 12)
                .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
                .background(colors::beige6)
                .accessibilityIdentifier("signedIn")
                .id("signedIn");
        }
        ui::View root = ui::Text("Welcome").accessibilityIdentifier("welcome");
        return ui::NavigationStack(router->pathBinding(), root, WelcomeView::destinations(router, model))
            .environmentObject(router)
            .environmentObject(model)
            .id("welcome");
    }
};

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "onboarding-end-road-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const std::filesystem::path folder = pattern;

    runtime::MainLoop loop;
    ui::Host host{loop};
    auto auth = cloud::LocalAuthentication::open(folder / "accounts.sqlite", loop.sharedClock());
    AppServices services;
    services.loop = &loop;
    services.settings = platform::settings::SettingsStore::inMemory();
    services.documents = cloud::SqliteDocumentStore::open(loop, ":memory:");
    services.console = cloud::CapturingConsole::create();
    services.auth = auth;
    // A new account, signed in, whose onboarding has reached the goal step.
    runtime::runBlocking(loop, auth->createAccount("new@example.org", "road-Password-1"));
    auto store = AppStore::create(services);
    auto router = OnboardingRouter::create();
    auto model = OnboardingViewModel::create(services);
    model->user.modify([](User& u) { u.firstName = "Robin"; });
    router->navigate(OnboardingDestination{onboardingDestination::Goal{}});

    auto subscription = store->currentUser.subscribe([](const std::optional<User>& user) {
        if (user) std::cout << "SIGNED IN " << user->toJSON() << std::endl;
    });
    auto shell = std::make_shared<ShellServices>();
    host.setRoot(ui::View(OnboardingEndRoot{router, model}).environmentObject(store).environmentObject(shell));
    auto browser = ui::BrowserHost::start(host);
    std::cout << "URL " << browser->url() << std::endl;

    runUntilStdinCloses(loop, 120s);
    browser->stop();
    std::filesystem::remove_all(folder);
    return 0;
}
