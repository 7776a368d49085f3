// A test-only app: serves one small screen through the browser host so the end-to-end test can
// drive it in a real browser. Prints "URL <address>" on its first line, then serves until its
// standard input closes (or two minutes pass, so a lost test never leaves it running). The screen
// turns the page's microphone on and off; each stream's end is printed as
// "MICROPHONE END <ok|error> bytes=<n> rate=<hz> channels=<n> peak=<largest sample>".

#include "RunUntilClosed.h"
#include "platform/observe/Published.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/State.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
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
    observe::Published<bool> microphoneOn{false};
    observe::Published<std::string> heard{"nothing heard"};
    observe::Published<int> rowTaps{0};
    std::function<void(bool)> wantMicrophone;
};

// What the page's microphone delivered in the current stream.
struct Heard {
    std::uint64_t bytes = 0;
    double rate = 0;
    int channels = 0;
    int peak = 0;
    int ends = 0;  // streams ended before this one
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
                       ui::Button(ui::Text(ui::Verbatim{m->microphoneOn.value() ? "Microphone off" : "Microphone on"}),
                                  [m] {
                                      m->microphoneOn.set(!m->microphoneOn.value());
                                      if (m->wantMicrophone) m->wantMicrophone(m->microphoneOn.value());
                                  })
                           .accessibilityIdentifier("microphone"),
                       ui::Text(ui::Verbatim{m->heard.value()}).accessibilityIdentifier("heard"),
                       // A field that takes no typing inside a row that takes taps: a press on the
                       // field is the row's.
                       ui::ZStack({ui::TextField("Pick a day", ui::Binding<std::string>::constant(""))
                                       .onTapGesture([] {})
                                       .disabled()})
                           .onTapGesture([m] { m->rowTaps.set(m->rowTaps.value() + 1); })
                           .accessibilityIdentifier("row"),
                       ui::Text(ui::Verbatim{"row taps: " + std::to_string(m->rowTaps.value())}).accessibilityIdentifier("rowTaps"),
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
    auto model = std::make_shared<GreetingModel>();
    host.setRoot(GreetingScreen{model});
    Heard heard;
    ui::MicrophoneSink sink{
        .onAudio =
            [&heard, model](std::span<const std::byte> pcm, double rate, int channels) {
                // Chunks hold whole 16-bit frames, so samples never straddle two of them.
                for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
                    auto sample = static_cast<std::int16_t>(std::to_integer<unsigned>(pcm[i]) |
                                                            (std::to_integer<unsigned>(pcm[i + 1]) << 8));
                    heard.peak = std::max(heard.peak, std::abs(static_cast<int>(sample)));
                }
                heard.bytes += pcm.size();
                heard.rate = rate;
                heard.channels = channels;
                model->heard.set("heard " + std::to_string(heard.bytes) + " bytes at " +
                                 std::to_string(static_cast<long>(rate)) + " Hz after " + std::to_string(heard.ends) +
                                 " ends");
            },
        .onEnd =
            [&heard, model](const std::optional<std::string>& error) {
                std::cout << "MICROPHONE END " << (error ? *error : "ok") << " bytes=" << heard.bytes
                          << " rate=" << heard.rate << " channels=" << heard.channels << " peak=" << heard.peak
                          << std::endl;
                heard = {.ends = heard.ends + 1};
                model->heard.set("nothing heard");
            }};
    auto browser = ui::BrowserHost::start(host, {.microphone = sink});
    model->wantMicrophone = [&browser](bool on) { browser->setMicrophoneWanted(on); };
    std::cout << "URL " << browser->url() << std::endl;

    runUntilStdinCloses(loop, 120s);
    browser->stop();
    return 0;
}
