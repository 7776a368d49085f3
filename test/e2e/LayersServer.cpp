// A test-only app: layered stacks whose layers are all buttons, so the road can click where they
// overlap and read which one took the click. Prints "URL <address>" on its first line, then
// "TAP <name>" for every click, and serves until its standard input closes (or two minutes pass).
//
//   decorated  a lower layer with a background view and an overlay, a plain layer above it
//   screen     a plain lower layer, a screen type above it
//   raised     a lower layer raised with zIndex over a plain later one

#include "RunUntilClosed.h"
#include "platform/ui/BrowserHost.h"

#include <iostream>

namespace ui = platform::ui;
namespace runtime = platform::runtime;
using namespace std::chrono_literals;

namespace {

ui::View layer(const char* name, ui::Color color) {
    return ui::Button(ui::Text(ui::Verbatim{name}).frame({.height = 100, .maxWidth = ui::infinity}).background(color),
                      [name] { std::cout << "TAP " << name << std::endl; })
        .accessibilityIdentifier(name);
}

// A screen of its own: a type with a body, which the page draws without a box when it has no
// look of its own.
struct UpperScreen {
    ui::View body() const { return layer("screen.upper", ui::Color::rgb(0.6, 0.8, 1)); }
};

struct LayersScreen {
    ui::View body() const {
        return ui::VStack(
                   {
                       ui::ZStack({layer("decorated.lower", ui::Color::rgb(1, 0.8, 0.8))
                                       .background(ui::ColorView(ui::Color::rgb(1, 0.6, 0.6)).ignoresSafeArea())
                                       .overlay(ui::Text(ui::Verbatim{"badge"}), ui::Alignment::top()),
                                   ui::Button(ui::Text(ui::Verbatim{"decorated.upper"}).frame({.width = 200, .height = 60}),
                                              [] { std::cout << "TAP decorated.upper" << std::endl; })
                                       .accessibilityIdentifier("decorated.upper")})
                           .accessibilityIdentifier("decorated"),
                       ui::ZStack({layer("screen.lower", ui::Color::rgb(0.8, 1, 0.8)), ui::View(UpperScreen{})})
                           .accessibilityIdentifier("screen"),
                       ui::ZStack({layer("raised.lower", ui::Color::rgb(1, 1, 0.7)).zIndex(1),
                                   layer("raised.upper", ui::Color::rgb(0.9, 0.8, 1))})
                           .accessibilityIdentifier("raised"),
                       ui::Spacer(),
                   },
                   ui::HorizontalAlignment::center, 24)
            .padding(24);
    }
};

}  // namespace

int main() {
    runtime::MainLoop loop;
    ui::Host host{loop};
    host.setRoot(LayersScreen{});
    auto browser = ui::BrowserHost::start(host);
    std::cout << "URL " << browser->url() << std::endl;
    runUntilStdinCloses(loop, 120s);
    browser->stop();
    return 0;
}
