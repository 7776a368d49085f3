// The browser host's posted actions: any body is either refused with a reason (400) or decoded
// into an action. A decoded action is performed on the control it names and then on every control
// of a screen holding one of each kind, as if the page had named it; every outcome is one of the
// host's answers, the screen's values stay what their controls can hold, and the window still
// renders to HTML.

#include "fuzz/FuzzCheck.h"
#include "platform/observe/Published.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/Host.h"
#include "platform/ui/HtmlRenderer.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ui = platform::ui;
namespace observe = platform::observe;
namespace runtime = platform::runtime;

namespace {

// One loop for the whole run: a loop starts its background threads, which would cost more than
// the input itself.
runtime::MainLoop& sharedLoop() {
    static runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    return loop;
}

struct Model {
    observe::Published<int> taps{0};
    observe::Published<std::string> name{"Ada"};
    observe::Published<std::string> secret{""};
    observe::Published<std::string> notes{""};
    observe::Published<bool> on{false};
    observe::Published<bool> focused{false};
    observe::Published<platform::Date> day{platform::Date{std::chrono::hours{24 * 19000}}};
    observe::Published<platform::Date> time{platform::Date{std::chrono::hours{24 * 19000}}};
    observe::Published<ui::Size> size{};
    ui::DragValue lastDrag{};
};

ui::View screen(const std::shared_ptr<Model>& m) {
    const platform::Date from{std::chrono::hours{24 * 18000}};
    const platform::Date through{std::chrono::hours{24 * 20000}};
    return ui::VStack({
        ui::Text(ui::Verbatim{"taps " + std::to_string(m->taps.value()) + " " + m->name.value()}),
        ui::Button("Tap", [m] { m->taps.set(m->taps.value() + 1); }),
        ui::Button("Never", [m] { m->taps.set(-100); }).disabled(),
        ui::TextField("Name", ui::bind(m, &Model::name)).focused(ui::bind(m, &Model::focused)),
        ui::SecureField("Secret", ui::bind(m, &Model::secret)),
        ui::TextEditor(ui::bind(m, &Model::notes)),
        ui::Toggle("On", ui::bind(m, &Model::on)),
        ui::DatePicker("Day", ui::bind(m, &Model::day), ui::DateComponents::date, ui::DateRange{from, through}),
        ui::DatePicker("Time", ui::bind(m, &Model::time), ui::DateComponents::dateAndTime),
        ui::Text("Hold").onLongPressGesture([m] { m->taps.set(m->taps.value() + 10); }),
        ui::Rectangle()
            .gesture(ui::DragGesture{.minimumDistance = 10,
                                     .onChanged = [m](const ui::DragValue& v) { m->lastDrag = v; },
                                     .onEnded = [m](const ui::DragValue& v) { m->lastDrag = v; }})
            .readSize(ui::bind(m, &Model::size)),
    });
}

void collectIds(const ui::Element& e, std::vector<std::string>& ids) {
    for (const std::string* id : {&e.actions.tap, &e.actions.input, &e.actions.focus, &e.actions.drag,
                                  &e.actions.submit, &e.actions.longPress, &e.actions.size})
        if (!id->empty()) ids.push_back(*id);
    for (const ui::Element& child : e.children) collectIds(child, ids);
    for (const ui::Element& child : e.decorations) collectIds(child, ids);
}

bool known(ui::ActionResult r) {
    switch (r) {
        case ui::ActionResult::done:
        case ui::ActionResult::unknownAction:
        case ui::ActionResult::refused:
        case ui::ActionResult::badInput:
        case ui::ActionResult::stale: return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto decoded = ui::decodePostedAction(body);
    if (const std::string* problem = std::get_if<std::string>(&decoded)) {
        FUZZ_CHECK(!problem->empty());
        return 0;
    }
    const ui::PostedAction& action = std::get<ui::PostedAction>(decoded);
    FUZZ_CHECK(action.id.size() == 16);

    runtime::MainLoop& loop = sharedLoop();
    ui::Host host{loop};
    auto model = std::make_shared<Model>();
    host.setRoot([model] { return screen(model); });
    std::vector<std::string> ids{action.id};
    for (const ui::Layer& layer : host.render()->layers) collectIds(layer.content, ids);

    for (const std::string& id : ids) {
        FUZZ_CHECK(known(host.perform(id, action.input, action.window)));
        FUZZ_CHECK(known(host.perform(id, action.input)));
        loop.runUntilIdle();
    }
    const platform::Date day = model->day.value();
    FUZZ_CHECK(day >= platform::Date{std::chrono::hours{24 * 18000}} && day <= platform::Date{std::chrono::hours{24 * 20001}});
    FUZZ_CHECK(!ui::renderHTML(*host.render()).empty());
    return 0;
}
