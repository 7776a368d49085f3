/*
 * Builds the voice analysis card from two flags, the stored setting and the view model's empty
 * flag, and keeps the second in step with the chart's day list. The body reads both flags, picks
 * the middle part and hangs a watch on the card's appearing and disappearing. The watch turns each
 * present day list into the empty flag, which the next evaluation reads. The first drawing
 * therefore uses the flag as it stood before the watch began.
 */
#include "Tovrenna/insights/InsightsAnxietyAndDepressionCard.h"

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/insights/InsightsChartView.h"
#include "Tovrenna/model/UserDefault.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/ImageResource.h"
#include "platform/observe/Cancellable.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

#include <functional>
#include <optional>
#include <vector>

namespace tovrenna {

namespace ui = platform::ui;

namespace {

// Shared by the chart, the first-entry picture and the empty panel, so the middle keeps its height
// when the card changes from one to another.
constexpr double middleHeight = 226;

// An absent list makes no call, so the flag keeps its last value. A present list without days
// gives true, one with three days gives false.
void setFromDays(const std::optional<std::vector<BarSectionModel>>& days, const std::function<void(bool)>& setEmpty) {
    if (days) setEmpty(days->empty());
}

ui::View cardButton(const char* title, const char* ident, ui::Action action) {
    return ui::Button(ui::Text(title).padding(ui::Edges::horizontal, 26), std::move(action))
        .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 24, .buttonHeight = 48, .isShowInfinityWidth = false})
        .accessibilityIdentifier(ident);
}

ui::View legendItem(ColorResource color, const char* label) {
    return ui::HStack({ui::Circle().fill(color).frame({.width = 9, .height = 9}),
                       ui::Text(label).font(graphik(13, ui::FontWeight::medium)).foreground(colors::beige1)},
                      ui::VerticalAlignment::center, 5);
}

// Keeps the empty-state flag in step with the chart's day list while the card is on screen.
class InsightsEmptyStateWatch {
public:
    // Sets the flag from the list as it is now (when present), then at every new present list.
    void appeared(const std::shared_ptr<InsightsChartViewModel>& chart, std::function<void(bool isEmpty)> setEmpty) {
        // Ends an earlier subscription first, so appearing twice in a row leaves one callback at
        // work, and a null chart leaves none.
        subscription_.cancel();
        if (!chart) return;
        // The list as it stands counts too: a tab first opened after an empty computation shows
        // the empty state instead of an empty chart.
        setFromDays(chart->_scores.value(), setEmpty);
        // The callback is moved into the subscription only after the direct call above; in the
        // other order that call would find an empty function.
        subscription_ = chart->_scores.subscribe(
            [setEmpty = std::move(setEmpty)](const std::optional<std::vector<BarSectionModel>>& days) { setFromDays(days, setEmpty); });
    }
    void disappeared() { subscription_.cancel(); }

private:
    platform::observe::Cancellable subscription_;
};

}  // namespace

// The heading sets its own side padding, 0 on a tablet and 24 elsewhere. The card's body uses the
// same numbers for the disclaimer and divider, so change both together to keep the edges aligned.
ui::View InsightsAnxietyAndDepressionCardComponentView::body() const {
    std::vector<ui::View> row{ui::Text("Voice analysis").font(graphik(20, ui::FontWeight::medium)).foreground(colors::beige1),
                              ui::Spacer()};
    if (isShow) {
        row.push_back(legendItem(colors::insightsStressed, "Stressed"));
        row.push_back(legendItem(colors::insightsLowmood, "Low mood"));
    }
    return ui::HStack(std::move(row), ui::VerticalAlignment::center)
        .padding(ui::Edges::horizontal, ui::device().isTablet() ? 0 : 24)
        .accessibilityIdentifier("insights.voiceAnalysisHeading");
}

ui::View InsightsAnxietyAndDepressionCard::body() const {
    const std::shared_ptr<InsightsChartViewModel>& chartModel = viewModel->chartViewModel;
    auto tabViewModel = mainTabViewModel();
    auto recording = ui::environmentObjectIfPresent<RecordingServices>();
    // The setting is read at every drawing; writing it here draws the card again.
    auto settingWrites = ui::state<int>(0);
    (void)settingWrites.value();
    // Built anew in each evaluation, so it reads the store's present value; the same key and
    // default are repeated in the enable action and must match.
    UserDefault<bool> enabledSetting{settings, voiceAnalysisEnabledKey, false};
    const bool enabled = enabledSetting.value();
    const bool empty = viewModel->isEmptyView.value();
    const double sides = ui::device().isTablet() ? 0 : 24;

    // Kept across evaluations, so the disappearing handler cancels the subscription that the
    // appearing handler made, even when the card was redrawn in between.
    auto watch = ui::stateObject<InsightsEmptyStateWatch>([] { return std::make_shared<InsightsEmptyStateWatch>(); });
    // Runs on a tap, after this body has returned, so it holds its own copies of the store pointer
    // and the state handle. The setting is written before the counter, so the redraw that follows
    // finds it on.
    auto enable = [settings = settings, settingWrites] {
        UserDefault<bool>{settings, voiceAnalysisEnabledKey, false}.set(true);
        settingWrites.set(settingWrites.value() + 1);
    };
    // Captures by reference, which holds because it is called only while this body runs.
    auto switchOnLayer = [&] {
        return ui::ZStack({ui::ColorView(colors::beige6.opacity(0.8)),
                           cardButton("Enable voice analysis", "insights.enableVoiceAnalysis", enable)})
            .accessibilityIdentifier("insights.switchOnLayer");
    };

    // The legend names the chart's colours, so it is shown only when a chart is drawn and not
    // covered.
    std::vector<ui::View> column{ui::View(InsightsAnxietyAndDepressionCardComponentView{enabled && !empty})};
    if (!empty) {
        ui::View chart = ui::View(InsightsChartView{chartModel}).frame({.height = middleHeight}).accessibilityIdentifier("insights.chart");
        // The chart is still built under the layer and shows faintly through its 0.8 opacity.
        if (!enabled) chart = chart.overlay(switchOnLayer());
        column.push_back(chart);
        column.push_back(ui::Text("* Tovrenna is not a substitute for a clinician diagnosis and not to be used to make medical "
                                  "decisions outside of clinician supervision.")
                             .font(graphik(10))
                             .foreground(colors::beige2)
                             .padding(ui::Edges::horizontal, sides)
                             .accessibilityIdentifier("insights.disclaimer"));
    } else if (enabled) {
        // Makes the entry model at the tap, not while drawing, so each tap starts with a new one.
        // Without a shell model the tap does nothing; without recording services the cover opens
        // with a null model.
        auto createFirstEntry = [tabViewModel, recording] {
            if (!tabViewModel) return;
            auto model = recording ? NewEntryModel::create(false, recording->entry) : nullptr;
            tabViewModel->fullScreenCover.set(MainTabViewFullScreenCovers::selectTopic(model));
        };
        column.push_back(ui::ZStack({ui::Image(images::emptyVoiceAnalysis)
                                         .resizable()
                                         .frame({.height = middleHeight, .maxWidth = ui::infinity}),
                                     cardButton("Create first entry", "insights.createFirstEntry", createFirstEntry)})
                             .frame({.height = middleHeight, .maxWidth = ui::infinity})
                             .background(colors::beige6)
                             .accessibilityIdentifier("insights.firstEntry"));
    } else {
        column.push_back(ui::ColorView(colors::beige6)
                             .frame({.height = middleHeight, .maxWidth = ui::infinity})
                             .overlay(switchOnLayer())
                             .accessibilityIdentifier("insights.emptyPanel"));
    }
    // Added after the branches, so the divider closes the card in all four states.
    column.push_back(ui::Rectangle().fill(colors::beige4).frame({.height = 1, .maxWidth = ui::infinity}).padding(ui::Edges::horizontal, sides));

    return iPadHorizontalPadding(ui::VStack(std::move(column), ui::HorizontalAlignment::leading, 23), 0)
        .onAppear([watch, chartModel, weak = std::weak_ptr<InsightsViewModel>(viewModel)] {
            // The callback holds the view model weakly, so the subscription does not keep it
            // alive; once the model is gone, a new list is ignored.
            watch->appeared(chartModel, [weak](bool isEmpty) {
                // Writes only a changed value: a list growing from five days to six leaves the
                // flag false without a write.
                if (auto model = weak.lock(); model && model->isEmptyView.value() != isEmpty) model->isEmptyView.set(isEmpty);
            });
        })
        .onDisappear([watch] { watch->disappeared(); })
        .accessibilityIdentifier("insights.voiceAnalysisCard");
}

}  // namespace tovrenna
