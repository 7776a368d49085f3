#pragma once
// An onboarding screen in a window as the welcome screen's stack shows it: the router's path
// bound to a navigation stack whose root stands in for the welcome screen, the app store and
// the shell services in the environment, on the store's real stand-ins (in-memory SQLite and
// settings, local accounts that write their mails to an outbox folder, a manual clock), driven
// as a person would.

#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/onboarding/OnboardingViewModel.h"
#include "platform/cloud/Mail.h"
#include "platform/cloud/RecordingAnalytics.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "platform/ui/Navigation.h"
#include "test/Tovrenna/store/StoreFixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovrenna::testing {

namespace ui = platform::ui;

struct OnboardingScreenFixture : StoreFixture {
    std::shared_ptr<OnboardingRouter> router = OnboardingRouter::create();
    std::shared_ptr<cloud::RecordingAnalytics> analytics = cloud::RecordingAnalytics::create();
    std::shared_ptr<ShellServices> shell;
    std::shared_ptr<OnboardingViewModel> onboarding;  // made by show() from the settings, unless set before
    std::unique_ptr<ui::Host> host;
    std::unique_ptr<ui::Driver> driver;

    void SetUp() override {
        StoreFixture::SetUp();
        localAuth->setMailer(cloud::OutboxMailer::create(folder / "outbox", clock), [] { return std::string("http://localhost:1"); });
        shell = std::make_shared<ShellServices>(ShellServices{nullptr, nullptr, analytics, nullptr, nullptr});
    }
    void TearDown() override {
        driver.reset();
        host.reset();
        StoreFixture::TearDown();
    }

    // Shows the stack with `screens` as its destination table, then pushes `first`.
    void show(ui::DestinationRegistry screens, std::vector<OnboardingDestination> first,
              ui::Device device = ui::Device::phone()) {
        driver.reset();
        host = std::make_unique<ui::Host>(loop, device);
        if (!onboarding) onboarding = OnboardingViewModel::create(store->services());
        ui::View root = ui::Text("Welcome root").accessibilityIdentifier("welcomeRoot");
        host->setRoot(ui::NavigationStack(router->pathBinding(), root, std::move(screens))
                          .environmentObject(router)
                          .environmentObject(onboarding)
                          .environmentObject(store)
                          .environmentObject(shell));
        driver = std::make_unique<ui::Driver>(*host);
        for (auto& d : first) router->navigate(d);
        driver->update();
    }

    std::vector<OnboardingDestination> path() {
        std::vector<OnboardingDestination> out;
        for (const auto& d : router->navigationPath.value())
            if (auto* o = d.as<OnboardingDestination>()) out.push_back(*o);
        return out;
    }
    std::size_t mails() { return cloud::readOutbox(folder / "outbox").size(); }
    std::size_t events(const std::string& name) {
        std::size_t n = 0;
        for (const auto& e : analytics->events()) n += e.name == name;
        return n;
    }
    std::vector<std::string> alertMessages() {
        std::vector<std::string> out;
        for (const auto& p : driver->presentations())
            if (p.kind == ui::LayerKind::alert) out.push_back(p.title + "|" + p.message.value_or(""));
        return out;
    }
};

}  // namespace tovrenna::testing
