// A test-only app: serves one small screen through the browser host so the end-to-end test can
// drive it in a real browser. Prints "URL <address>" on its first line, then serves until its
// standard input closes (or two minutes pass, so a lost test never leaves it running).

#include "platform/observe/Published.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/State.h"

#include <iostream>
#include <thread>

namespace ui = platform::ui;
namespace observe = platform::observe;
namespace runtime = platform::runtime;
using namespace std::chrono_literals;

namespace {

struct GreetingModel {
    observe::Published<std::string> name;
    observe::Published<bool> greeted{false};
};

// What a user or the cloud might send: it must show as text and never run.
constexpr const char* hostileText = "<img src=x onerror=\"window.pwned=1\"><script>window.pwned=2</script> \xF0\x9F\x98\x8A";

struct GreetingScreen {
    std::shared_ptr<GreetingModel> model;

    ui::View body() const {
        auto m = model;
        const std::string& name = m->name.value();
        return ui::VStack(
                   {
                       ui::Text("Greeting").font(ui::Font::custom("Recoleta", 28, ui::FontWeight::semibold)),
                       ui::TextField(ui::Prompt("Your name", ui::Color::asset("TextFieldPlaceHolder")), ui::bind(m, &GreetingModel::name))
                           .padding(ui::Edges::horizontal, 22)
                           .frame({.height = 64, .maxWidth = ui::infinity})
                           .background(ui::Color::asset("Beige4"))
                           .clipShape(ui::Shape::roundedRectangle(16))
                           .accessibilityIdentifier("name"),
                       ui::Text(ui::Verbatim{"Hello, " + (name.empty() ? std::string("stranger") : name)})
                           .accessibilityIdentifier("greeting"),
                       ui::Text(ui::Verbatim{hostileText}).accessibilityIdentifier("hostile"),
                       ui::Spacer(),
                       ui::Button(ui::Text("Greet")
                                      .font(ui::Font::custom("Graphik", 17, ui::FontWeight::semibold))
                                      .foreground(ui::Color::asset("appWhite"))
                                      .frame({.height = 56, .maxWidth = ui::infinity})
                                      .background(ui::Color::asset("Purple2"))
                                      .clipShape(ui::Shape::roundedRectangle(16)),
                                  [m] { m->greeted.set(true); })
                           .disabled(name.empty())
                           .accessibilityIdentifier("greet"),
                   },
                   ui::HorizontalAlignment::leading, 16)
            .padding(24)
            .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
            .background(ui::Color::asset("Beige6"))
            .alert("Greeting", ui::bind(m, &GreetingModel::greeted), {ui::AlertButton::cancel("OK")},
                   ui::Verbatim{"Hello, " + name + "!"});
    }
};

}  // namespace

int main() {
    runtime::MainLoop loop;
    ui::Host host{loop};
    host.setRoot(GreetingScreen{std::make_shared<GreetingModel>()});
    auto browser = ui::BrowserHost::start(host);
    std::cout << "URL " << browser->url() << std::endl;

    std::thread stdinWatch([&loop] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        loop.post([&loop] { loop.quit(); });
    });
    stdinWatch.detach();
    auto deadline = loop.postAfter(120s, [&loop] { loop.quit(); });
    loop.run();
    browser->stop();
    return 0;
}
