#include "Tovrenna/insights/InsightsChartView.h"

#include "Tovrenna/insights/InsightsSelectedDateDetailView.h"
#include "Tovrenna/model/AppDateFormat.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/text/DateFormatting.h"
#include "platform/ui/Bar.h"

#include <algorithm>
#include <string>

namespace tovrenna {

namespace ui = platform::ui;
namespace text = platform::text;

std::string InsightsChartView::dayIdentifier(platform::Date date) {
    static const text::Locale posix{"en_US_POSIX"};
    const auto zone = text::TimeZone::current();
    return "insightsChart.day." + text::formatDate(date, "yyyy-MM-dd", posix, zone, text::Calendar::gregorian(posix, zone));
}

ui::View InsightsChartView::body() const {
    const double topInset = customSafeAreaInsets().top;
    const auto& scores = model->_scores.value();
    const auto& selected = model->selectedBar.value();

    // The strip's rows: a 21-point spacer, one column per day (newest first), a 21-point spacer.
    // They are made on demand, so only the columns near the visible part are built at all, and
    // the days a column is not built for cost nothing but their count. A column names its day by
    // its place in the list, read in the same evaluation; the spacers are known by their places.
    const std::size_t days = scores ? scores->size() : 0;
    std::optional<std::string> selectedId;
    if (selected) selectedId = selected->id;
    ui::LazyRows rows;
    rows.count = days + 2;
    const auto day = [model = model, days](std::size_t i) -> const BarSectionModel* {
        const auto& list = model->_scores.value();
        return i == 0 || i > days || !list || i > list->size() ? nullptr : &(*list)[i - 1];
    };
    rows.id = [day](std::size_t i) { return day(i) ? day(i)->id : std::string(); };
    rows.row = [model = model, day, days, selectedId](std::size_t i) -> ui::View {
        const BarSectionModel* d = day(i);
        if (!d) return i == 0 || i > days ? ui::Spacer().frame({.width = 21}) : ui::EmptyView();
        return ui::View(InsightsChartColumn{model, i - 1, selectedId && *selectedId == d->id});
    };

    // A lazy stack: only the columns near the visible part of the strip are built.
    return ui::ScrollView(ui::LazyHStack(std::move(rows), ui::VerticalAlignment::center), ui::Axis::horizontal, false)
        .accessibilityIdentifier("insightsChart")
        .sheet<BarSectionModel>(ui::bind(model, &InsightsChartViewModel::selectedBar), [topInset](const BarSectionModel& day) {
            return ui::View(InsightsSelectedDateDetailView{day, topInset}).presentationBackground(colors::beige6);
        });
}

ui::View InsightsChartColumn::body() const {
    const auto& scores = model->_scores.value();
    if (!scores || index >= scores->size()) return ui::EmptyView();
    const auto& day = (*scores)[index];
    return ui::View(BarSection{isSelected, day})
        .onTapGesture([chart = model, day] { chart->selectedBar.set(day); })
        .accessibilityIdentifier(InsightsChartView::dayIdentifier(day.date))
        .padding(ui::Edges::horizontal, 5);
}

namespace {
// What a column holds besides its bars: 8 points of padding above and below, the 16-point gap
// and the two date lines of 13-point text.
constexpr double columnPadding = 8, dateGap = 16, dateLineHeight = 16;
constexpr double columnWidth = 27 + 2 * columnPadding;
}  // namespace

ui::View BarSection::body() const {
    // One style for both lines: the user's locale, zone and calendar are read once.
    AppDateFormatType style = AppDateFormatType::current(AppDateFormat::barSectionMonth);
    const auto dateText = [&](AppDateFormat format) {
        style.appFormat = format;
        return ui::Text(ui::Verbatim{style.format(model.date)})
            .font(graphik(13))
            .foreground(isSelected ? colors::beige1 : colors::beige2);
    };
    ui::View dates = ui::VStack({dateText(AppDateFormat::barSectionMonth), dateText(AppDateFormat::barSectionTwoDigitDay)},
                                ui::HorizontalAlignment::center, 0);
    const double phq = model.scorePHQ, gad = model.scoreGAD;
    // The bars take the column's height less its dates, gap and padding.
    ui::View column = ui::GeometryReader([dates, phq, gad](const ui::GeometryProxy& proxy) {
                          const double bars = std::max(0.0, proxy.size.height - 2 * columnPadding - dateGap - 2 * dateLineHeight);
                          ui::View pair = ui::ZStack({ui::HStack({ui::Spacer(), ui::View(BarView{phq, 15, colors::insightsLowmood})},
                                                                 ui::VerticalAlignment::center),
                                                      ui::View(BarView{gad, 16, colors::insightsStressed})},
                                                     ui::Alignment::leading())
                                              .frame({.width = 27, .height = bars});
                          return ui::VStack({pair, dates}, ui::HorizontalAlignment::center, dateGap).padding(columnPadding);
                      }).frame({.width = columnWidth});
    if (!isSelected) return column;
    return column.background(ui::RoundedRectangle(16).fill(colors::beige4)).trait("selected");
}

ui::View BarView::body() const {
    // Both bars are 16 points wide and fill the column's height less their 8 points of padding
    // below; the page draws them as SVG, held to their height.
    return ui::Bar(value, fillColor, cornerRadius, colors::beige6.opacity(0.02))
        .frame({.width = 16})
        .padding(ui::Edges::bottom, 8)
        .trait("percent", std::to_string(drawnBarPercent(value)));
}

}  // namespace tovrenna
