// A test-only app for the device-owner check: the browser host with the WebAuthn page service over
// a keychain in a fresh temporary folder, and one screen whose "Check" button runs the quick
// re-login's check. Prints "URL <address>", then "CHECK <passed|failed: message> waiting=<n>"
// after each check (waiting: the checks the page still owes an answer). Serves until its
// standard input closes, or for three minutes.

#include "RunUntilClosed.h"
#include "Tovrenna/onboarding/BiometricAuthentication.h"
#include "platform/device/Keychain.h"
#include "platform/device/WebAuthnAuthentication.h"
#include "platform/observe/Published.h"
#include "platform/ui/Application.h"
#include "platform/ui/BrowserHost.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

namespace ui = platform::ui;
namespace device = platform::device;
using namespace std::chrono_literals;

namespace {

struct CheckModel {
    platform::observe::Published<std::string> outcome{"not checked"};
    platform::observe::Published<int> checks{0};
};

struct CheckScreen {
    std::shared_ptr<CheckModel> model;
    std::shared_ptr<device::WebAuthnAuthentication> device;
    platform::runtime::MainLoop* loop;

    ui::View body() const {
        auto m = model;
        auto d = device;
        auto l = loop;
        const bool touchID = tovrenna::BiometricIDAuth(*d).supportsTouchID();
        return ui::VStack(
                   {
                       ui::Text("Device-owner check").font(ui::Font::custom("Graphik", 28, ui::FontWeight::medium)),
                       ui::Text(ui::Verbatim{touchID ? "Touch ID available" : "No biometrics"}).accessibilityIdentifier("biometry"),
                       ui::Button(ui::Verbatim{"Check"},
                                  [m, d, l] {
                                      tovrenna::BiometricAuthentication::authenticate(
                                          *d, *l, "Authentication for Tovrenna",
                                          [m, d](bool ok, std::optional<std::string> message) {
                                              m->checks.set(m->checks.value() + 1);
                                              m->outcome.set(std::to_string(m->checks.value()) + ": " +
                                                             (ok ? std::string("passed") : "failed: " + message.value_or("")));
                                              std::cout << "CHECK " << (ok ? std::string("passed") : "failed: " + message.value_or(""))
                                                        << " waiting=" << d->pendingChecks() << std::endl;
                                          });
                                  })
                           .padding(12)
                           .background(ui::Color::asset("Beige4"))
                           .accessibilityIdentifier("check"),
                       ui::Text(ui::Verbatim{m->outcome.value()}).accessibilityIdentifier("outcome"),
                   },
                   ui::HorizontalAlignment::center, 20)
            .padding(24);
    }
};

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovrenna-biometric-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::filesystem::path folder = pattern;

    platform::runtime::MainLoop loop;
    ui::Host host{loop};
    auto keychain = device::FileKeychain::open(folder);
    auto owner = device::WebAuthnAuthentication::create(keychain);
    owner->setPageSender([](std::string message) {
        ui::Application::shared().sendToService(std::string(device::WebAuthnAuthentication::serviceName), std::move(message));
    });
    auto model = std::make_shared<CheckModel>();
    host.setRoot(CheckScreen{model, owner, &loop});
    ui::BrowserHostOptions options;
    options.services.push_back(ui::PageService{std::string(device::WebAuthnAuthentication::serviceName),
                                               std::string(device::WebAuthnAuthentication::pageScript()),
                                               [owner](const std::string& body) { return owner->handlePagePost(body); }});
    auto browser = ui::BrowserHost::start(host, std::move(options));
    owner->setOrigin(browser->origin());
    std::cout << "URL " << browser->url() << std::endl;

    // What the page says of its authenticator is no observable value: look again now and then.
    auto look = loop.repeat(100ms, [&host] { host.setNeedsRender(); });
    runUntilStdinCloses(loop, 180s);
    browser->stop();
    std::filesystem::remove_all(folder);
    return 0;
}
