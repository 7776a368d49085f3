// A test-only app for the browser road through the onboarding's first steps: the welcome flow's
// own destination table on a navigation stack that starts at the name step, on real stores in a
// temporary folder, with the page's geolocation served as the app serves it and a loopback
// geocoding service that places every position in Lyon, France. Prints "URL <address>" first and
// "STEP <destination> <LastSignUpUser JSON>" after each push, and serves until its standard
// input closes (or two minutes pass).

#include "RunUntilClosed.h"
#include "Tovrenna/account/LocationManager.h"
#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/onboarding/OnboardingViewModel.h"
#include "Tovrenna/onboarding/WelcomeView.h"
#include "platform/cloud/CapturingConsole.h"
#include "platform/cloud/RecordingAnalytics.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/device/HttpGeocoder.h"
#include "platform/device/PageGeolocation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BrowserHost.h"

#include "test/support/LoopbackGeocoder.h"

#include <iostream>

namespace ui = platform::ui;
namespace cloud = platform::cloud;
namespace device = platform::device;
namespace runtime = platform::runtime;
using namespace tovrenna;
using namespace std::chrono_literals;

int main() {
    runtime::MainLoop loop;
    ui::Host host{loop};
    AppServices services;
    services.loop = &loop;
    services.settings = platform::settings::SettingsStore::inMemory();
    services.documents = cloud::SqliteDocumentStore::open(loop, ":memory:");
    auto console = cloud::CapturingConsole::create();
    services.console = console;
    auto store = AppStore::create(services);

    test_support::LoopbackGeocoder geocoder;
    geocoder.answerPlace("Lyon", "France");
    auto geolocation = device::PageGeolocation::create(loop);
    geolocation->setPageSender([](std::string message) {
        ui::Application::shared().sendToService(std::string(device::PageGeolocation::serviceName), std::move(message));
    });
    LocationManager::installShared(
        LocationManager::create(geolocation, device::HttpGeocoder::create([&geocoder] { return geocoder.url(); }), console));

    auto router = OnboardingRouter::create();
    auto model = OnboardingViewModel::create(services);
    router->navigate(OnboardingDestination{onboardingDestination::Name{}});
    auto steps = router->navigationPath.subscribe([settings = services.settings](const ui::NavigationPath& path) {
        if (path.empty()) return;
        const auto* top = path.back().as<OnboardingDestination>();
        auto user = User::loadLastSignUpUser(*settings);
        std::cout << "STEP " << (top ? top->caseName() : "?") << " " << (user ? user->toJSON() : "{}") << std::endl;
    });

    auto shell = std::make_shared<ShellServices>(ShellServices{nullptr, nullptr, cloud::RecordingAnalytics::create(), nullptr, nullptr});
    ui::View root = ui::Text("Welcome").accessibilityIdentifier("welcome");
    host.setRoot(ui::NavigationStack(router->pathBinding(), root, WelcomeView::destinations(router, model))
                     .environmentObject(router)
                     .environmentObject(model)
                     .environmentObject(store)
                     .environmentObject(shell));
    ui::BrowserHostOptions options;
    options.services.push_back(ui::PageService{std::string(device::PageGeolocation::serviceName),
                                               std::string(device::PageGeolocation::pageScript()),
                                               [geolocation](const std::string& body) { return geolocation->handlePagePost(body); }});
    auto browser = ui::BrowserHost::start(host, std::move(options));
    std::cout << "URL " << browser->url() << std::endl;

    runUntilStdinCloses(loop, 120s);
    browser->stop();
    LocationManager::installShared(nullptr);
    for (const auto& line : console->lines()) std::cerr << "console: " << line << std::endl;
    return 0;
}
