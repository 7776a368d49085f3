/*
 * Turns the model's optional scores and the caller's setting flag into one column of views.
 * EntryDetailsVoiceAnalysisView picks the parts and appends them in display order; each score
 * becomes a row that draws either the score or a spinner. Taps leave as destinations pushed on the
 * router, and nothing here writes to the model, so a change of score or loading state shows on the
 * next build.
 */
#include "Tovrenna/journal/EntryDetailsVoiceAnalysisView.h"

#include "Tovrenna/journal/SmallCardComponentView.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/ImageResource.h"
#include "platform/ui/Environment.h"

#include <limits>

namespace tovrenna {

namespace ui = platform::ui;

namespace {

// The button is handed to the card as a function that builds it, and both that function and the
// tap handler hold the router by shared pointer, so they may run after this call has returned.
ui::View enableVoiceAnalysisCard(const std::shared_ptr<EntryDetailPusher>& router) {
    auto button = [router] {
        // The 33 points on each side set the button's width, because the style below does not
        // stretch it. The infinite corner radius rounds the ends fully at any height.
        return ui::Button(ui::Text("Enable voice analysis").padding(ui::Edges::horizontal, 33),
                          [router] { router->navigate(EntryDetailDestination{entryDetail::EnableVoiceAnalysisPromptView{}}); })
            .buttonStyle(AppButtonStyle{.type = AppButtonType::dark,
                                        .cornerRadius = std::numeric_limits<double>::infinity(),
                                        .buttonHeight = 48,
                                        .isShowInfinityWidth = false})
            .accessibilityIdentifier("voiceAnalysis.enable");
    };
    return ui::View(SmallCardComponentView{.content = button,
                                           .title = "Monitor your well-being",
                                           .subTitle = "Enable enhanced analysis of\nyour voice entries",
                                           .image = imageNames::leafBothSide})
        .accessibilityIdentifier("voiceAnalysis.enableCard");
}

}  // namespace

ui::View EntryDetailsVoiceAnalysisMoodContainerView::body() const {
    // While loading, the spinner takes the place of both the score and the chevron, so an old
    // score is not shown as if it were current. The score is verbatim text: "12 / 27" must not be
    // looked up as a localisation key, whereas the title is.
    ui::View trailing = isLoading
                            ? ui::ProgressView().foreground(ui::Color::rgb(0.56, 0.56, 0.58)).accessibilityIdentifier("voiceAnalysis.loading")
                            : ui::HStack({ui::Text(ui::Verbatim{score}).font(graphik(17)),
                                          ui::Image(ui::Symbol{"chevron.right"}).resizable().aspectRatio(ui::ContentMode::fit).frame({.height = 14})},
                                         ui::VerticalAlignment::center, 12)
                                  .foreground(colors::beige3);
    // The spacer takes up the free width and pushes the score or spinner to the trailing edge,
    // whatever the length of the title.
    return ui::HStack({ui::Circle().fill(color).frame(12, 12),
                       ui::Text(ui::LocalizedKey{title}).font(graphik(15, ui::FontWeight::medium)).foreground(colors::beige1),
                       ui::Spacer(), trailing},
                      ui::VerticalAlignment::center, 16)
        .padding(ui::Edges::vertical, 22)
        .padding(ui::Edges::horizontal, 26)
        .background(ui::RoundedRectangle(16).fill(colors::appWhite));
}

ui::View EntryDetailsVoiceAnalysisDisclaimerView::body() const {
    return ui::Text("* Tovrenna is not a substitute for a clinician diagnosis and not to be used to make medical decisions "
                    "outside of clinician supervision.")
        .font(graphik(10))
        .foreground(colors::beige2)
        .padding(ui::Edges::horizontal, ui::device().isTablet() ? 0 : 24)
        .accessibilityIdentifier("voiceAnalysis.disclaimer");
}

ui::View EntryDetailsVoiceAnalysisView::body() const {
    // A reference into the model, good for this build only. The tap handlers capture the router
    // and a destination, not the scores.
    const std::optional<VoiceAnalysisData>& scores = viewModel->voiceAnalysis.value();
    std::vector<ui::View> section;
    // The heading depends on the scores alone and is added before the setting is looked at, which
    // is why it can stand above the enable card.
    if (scores)
        section.push_back(ui::Text("Voice analysis").font(graphik(17, ui::FontWeight::semibold)).foreground(colors::beige1));
    // The setting is tested first, so scores that are already present do not bring back the cards
    // once analysis is off. The second test also guards the reads through `scores` in its branch.
    if (!isVoiceAnalysisEnabled) {
        section.push_back(enableVoiceAnalysisCard(router));
    } else if (scores) {
        // Read only once scores exist, so a first fetch shows no spinner; the spinner marks a
        // fetch while scores are already present. Both cards share this one flag.
        const bool loading = viewModel->isGettingVoiceAnalysis.value();
        // Makes a tap handler for a destination. The router is copied into the handler by name,
        // since naming the member alone would capture `this`, and this view value may be gone by
        // the time of the tap.
        auto push = [r = router](EntryDetailDestination d) { return [r, d] { r->navigate(d); }; };
        ui::View stressed = ui::Button(ui::View(EntryDetailsVoiceAnalysisMoodContainerView{
                                           "Stressed", scores->gadScoreText(), colors::entryDetailsStressColor, loading}),
                                       push({entryDetail::AnxietyTestResultView{}}))
                                .accessibilityIdentifier("voiceAnalysis.stressed");
        ui::View lowMood = ui::Button(ui::View(EntryDetailsVoiceAnalysisMoodContainerView{
                                          "Low Mood", scores->phqScoreText(), colors::entryDetailsLowMoodColor, loading}),
                                      push({entryDetail::DepressionTestResultView{}}))
                               .accessibilityIdentifier("voiceAnalysis.lowMood");
        ui::View takeTest = ui::Button(ui::HStack({ui::Spacer(), ui::Text("Not Accurate? Take the Test"), ui::Spacer()}),
                                       push({entryDetail::SelectTest{}}))
                                .buttonStyle(AppButtonStyle{.type = AppButtonType::blue,
                                                            .cornerRadius = 16,
                                                            .buttonHeight = 64,
                                                            .isShowInfinityWidth = true})
                                .accessibilityIdentifier("voiceAnalysis.takeTest");
        // The disclaimer's 5 points of padding add to the stack's 12, so it stands 17 points from
        // the cards above and from the test button below.
        section.push_back(ui::VStack({stressed, lowMood,
                                      ui::View(EntryDetailsVoiceAnalysisDisclaimerView{}).padding(ui::Edges::vertical, 5),
                                      takeTest},
                                     ui::HorizontalAlignment::center, 12));
    }
    // With the setting on and no scores the vector is empty, and the result is a stack without
    // children.
    return ui::VStack(std::move(section), ui::HorizontalAlignment::leading, 14);
}

}  // namespace tovrenna
