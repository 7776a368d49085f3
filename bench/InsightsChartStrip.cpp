// How long the Insights chart's strip of five years of days (1,826 day columns, about 10,000
// entries) takes to be evaluated and drawn as HTML (goal: at most 5 ms), beside the same strip
// with every column built.

#include "Tovrenna/insights/InsightsChartView.h"
#include "Tovrenna/insights/InsightsChartViewModel.h"
#include "bench/Statistics.h"
#include "platform/ui/Host.h"
#include "platform/ui/HtmlRenderer.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace ui = platform::ui;
namespace runtime = platform::runtime;
using namespace tovrenna;

namespace {

constexpr int days = 1826;

// Five years of days, newest first, with five or six entries each and varied scores.
std::vector<BarSectionModel> fiveYears() {
    std::vector<BarSectionModel> out;
    out.reserve(days);
    const platform::Date newest = platform::Date{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}};
    int entry = 0;
    for (int d = 0; d < days; ++d) {
        const platform::Date start = newest - std::chrono::days(d);
        std::vector<InsightsRow> rows;
        for (int i = 0; i < 5 + d % 2; ++i) {
            JournalEntry e;
            e.journalEntryID = "entry" + std::to_string(entry++);
            e.createdAt = start + std::chrono::hours(8 + i);
            std::vector<std::int64_t> phq(9, (d + i) % 4), gad(7, (d * 3 + i) % 4);
            rows.push_back(std::make_shared<InsightsEntryListCellViewModel>(std::make_shared<const JournalEntry>(std::move(e)),
                                                                            VoiceAnalysisData{.phq = phq, .gad = gad}));
        }
        out.emplace_back(start, std::move(rows));
    }
    return out;
}

const std::vector<BarSectionModel>& sharedDays() {
    static const auto list = fiveYears();
    return list;
}

// Every column built: the strip as it would be without its lazy stack.
struct EveryColumn {
    std::shared_ptr<InsightsChartViewModel> model;
    ui::View body() const {
        std::vector<ui::View> columns;
        for (const auto& day : *model->_scores.value())
            columns.push_back(ui::View(BarSection{false, day}).padding(ui::Edges::horizontal, 5).id(day.id));
        return ui::ScrollView(ui::HStack(std::move(columns)), ui::Axis::horizontal, false);
    }
};

struct Window {
    runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    ui::Host host{loop};
    std::shared_ptr<InsightsChartViewModel> chart = InsightsChartViewModel::create();
    explicit Window(bool lazy) {
        chart->_scores.set(sharedDays());
        if (lazy)
            host.setRoot(InsightsChartView{chart});
        else
            host.setRoot(EveryColumn{chart});
        host.render();
    }
};

std::size_t countElements(const ui::Element& e) {
    std::size_t n = 1;
    for (const auto& c : e.children) n += countElements(c);
    for (const auto& d : e.decorations) n += countElements(d);
    return n;
}

// One drawing of the window as the browser host makes it: evaluate, then draw the HTML.
void draw(benchmark::State& state, bool lazy) {
    Window w(lazy);
    std::size_t bytes = 0, views = 0;
    for (auto _ : state) {
        auto tree = w.host.render();
        std::string html = ui::renderHTML(*tree);
        bytes = html.size();
        views = countElements(tree->layers[0].content);
        benchmark::DoNotOptimize(html);
    }
    state.counters["views"] = static_cast<double>(views);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void chartStripFiveYears(benchmark::State& state) { draw(state, true); }
void everyColumnBuiltFiveYears(benchmark::State& state) { draw(state, false); }

// The two halves of the strip's drawing, for reading where its time goes.
void chartStripEvaluateOnly(benchmark::State& state) {
    Window w(true);
    for (auto _ : state) benchmark::DoNotOptimize(w.host.render());
}
void chartStripHtmlOnly(benchmark::State& state) {
    Window w(true);
    auto tree = w.host.render();
    for (auto _ : state) benchmark::DoNotOptimize(ui::renderHTML(*tree));
}

BENCHMARK(chartStripFiveYears)->Unit(benchmark::kMillisecond)->Repetitions(9)->Apply(bench::minMedianMax);
BENCHMARK(chartStripEvaluateOnly)->Unit(benchmark::kMillisecond)->Repetitions(9)->Apply(bench::minMedianMax);
BENCHMARK(chartStripHtmlOnly)->Unit(benchmark::kMillisecond)->Repetitions(9)->Apply(bench::minMedianMax);
BENCHMARK(everyColumnBuiltFiveYears)->Unit(benchmark::kMillisecond)->Repetitions(9)->Apply(bench::minMedianMax);

}  // namespace
