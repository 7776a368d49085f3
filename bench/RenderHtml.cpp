// How long drawing a window of about 500 views as HTML takes (goal: at most 1 ms), and how long
// evaluating it takes.

#include "platform/ui/Host.h"
#include "platform/ui/HtmlRenderer.h"

#include <benchmark/benchmark.h>

namespace ui = platform::ui;
namespace runtime = platform::runtime;

namespace {

// A list screen: a header and 55 rows of nine views each, 500 views in all.
struct EntryList {
    ui::View body() const {
        std::vector<ui::View> rows;
        for (int i = 0; i < 55; ++i) {
            // Each row's text carries <, > and &, which HTML text has to escape, and a four-byte
            // UTF-8 emoji, so drawing handles more than plain ASCII. The loop index serves as the
            // row's id, which keeps ids distinct among the 55 rows.
            rows.push_back(ui::HStack({ui::Image(ui::Asset{"journal"}).resizable().frame(40, 40),
                                       ui::VStack({ui::Text(ui::Verbatim{"Entry <" + std::to_string(i) + "> & notes"})
                                                       .font(ui::Font::custom("Graphik", 17, ui::FontWeight::medium))
                                                       .foreground(ui::Color::asset("Beige1")),
                                                   ui::Text(ui::Verbatim{"Monday, 3 March \xF0\x9F\x98\x8A"})
                                                       .font(ui::Font::custom("Graphik", 13))
                                                       .foreground(ui::Color::asset("Beige3"))},
                                                  ui::HorizontalAlignment::leading, 4),
                                       ui::Spacer(),
                                       ui::Button(ui::Image(ui::Symbol{"chevron.right"}), [] {})
                                           .accessibilityIdentifier("open")}, ui::VerticalAlignment::center, 12)
                               .padding(16)
                               .background(ui::Color::asset("Beige4"))
                               .clipShape(ui::Shape::roundedRectangle(16))
                               .id(i));
        }
        return ui::VStack({ui::Text("Entries").font(ui::Font::custom("Recoleta", 28)),
                           ui::ScrollView(ui::VStack(std::move(rows), ui::HorizontalAlignment::center, 8))})
            .padding(ui::Edges::horizontal, 22);
    }
};

// Counts the element itself plus everything below it, decorations included: a leaf gives 1, and an
// element with two leaf children and one leaf decoration gives 4.
std::size_t countElements(const ui::Element& e) {
    std::size_t n = 1;
    for (const auto& c : e.children) n += countElements(c);
    for (const auto& d : e.decorations) n += countElements(d);
    return n;
}

// Member order matters: host is built from loop, so loop must be declared first, which also means
// it is destroyed after host.
struct Window {
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    ui::Host host{loop};
    std::shared_ptr<const ui::RenderedTree> tree;
    Window() {
        // The root must be set before render, whose result is kept in tree for renderHtml to draw
        // repeatedly.
        host.setRoot(EntryList{});
        tree = host.render();
    }
};

// Building and evaluating the window happens before the timed loop, so an iteration covers drawing
// the finished tree and freeing the previous string.
void renderHtml(benchmark::State& state) {
    Window w;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string html = ui::renderHTML(*w.tree);
        bytes = html.size();
        benchmark::DoNotOptimize(html);
    }
    // Counted after the loop, so the walk is not timed. Only the first layer is counted.
    state.counters["views"] = static_cast<double>(countElements(w.tree->layers[0].content));
    state.counters["bytes"] = static_cast<double>(bytes);
}
// In this unit the 1 ms goal reads as 1000.
BENCHMARK(renderHtml)->Unit(benchmark::kMicrosecond);

// The constructor has already rendered once, so the timed calls are repeat renders of the same
// host with its root unchanged.
void evaluateWindow(benchmark::State& state) {
    Window w;
    for (auto _ : state) benchmark::DoNotOptimize(w.host.render());
}
BENCHMARK(evaluateWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
