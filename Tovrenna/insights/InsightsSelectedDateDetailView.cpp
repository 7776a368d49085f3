/*
 * Builds the sheet of one chart day and connects its rows to one shared player. The root view
 * creates the router and the player model as state objects, then hands the model to each entry's
 * block and the router down through the environment. A tap on a play button goes to the model,
 * which reports back through the row's observable members; a tap on a score line appends a
 * destination to the router's path, and the stack turns that into a report. Rows listen to the
 * player only between appearing and disappearing.
 */
#include "Tovrenna/insights/InsightsSelectedDateDetailView.h"

#include "Tovrenna/app/NotBuiltView.h"
#include "Tovrenna/journal/CommonButtonForAudioAndPenView.h"
#include "Tovrenna/model/AppDateFormat.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/State.h"

#include <map>

namespace tovrenna {

namespace ui = platform::ui;
namespace observe = platform::observe;
using Destination = InsightsSelectedDateDetailRouter::Destination;

namespace {

// A row's subscription to the sheet's playing flag while the row is on screen.
struct RowListener {
    // Assigning a new subscription replaces the former one, so a listener follows one row at a
    // time.
    observe::Cancellable playing;

    void follow(const std::shared_ptr<InsightsEntryListCellViewModel>& row,
                const std::shared_ptr<InsightsSelectedDateDetailViewModel>& model) {
        std::weak_ptr<InsightsEntryListCellViewModel> weakRow = row;
        std::weak_ptr<InsightsSelectedDateDetailViewModel> weakModel = model;
        // The callback holds the row and the model weakly, so the subscription does not keep
        // either alive; once one of them is gone, a playing change is ignored.
        playing = model->isPlaying.subscribe([weakRow, weakModel](const bool& isPlaying) {
            auto row = weakRow.lock();
            auto model = weakModel.lock();
            if (row && model) model->followPlaying(*row, isPlaying);
        });
        model->takeOverProgress(row);
    }
};

// The sheet's player: the app's audio system and documents folder, when the app has put them in
// the environment.
std::shared_ptr<InsightsSelectedDateDetailViewModel> makeViewModel(const BarSectionModel& section) {
    // Two things must be present for sound: the services and their audio system. If either is
    // missing, the model gets default playback services and takes its main loop from the store
    // instead of from the audio system.
    auto services = ui::environmentObjectIfPresent<RecordingServices>();
    if (services && services->entry.audio)
        return std::make_shared<InsightsSelectedDateDetailViewModel>(
            section, services->entry.audio->loop(),
            JournalEntryListPlaybackServices{services->entry.audio, services->entry.documentsFolder});
    auto store = ui::environmentObject<AppStore>();
    return std::make_shared<InsightsSelectedDateDetailViewModel>(section, store->services().mainLoop());
}

// The case held by the destination selects the title. The padding keeps the content below the top
// inset, while the background ignores the safe area and fills the space behind it.
ui::View report(const Destination& destination, double topInset) {
    const bool anxiety = std::holds_alternative<insightsDetail::AnxietyTestResultReport>(destination.value);
    return ui::View(NotBuiltView{anxiety ? "Anxiety report" : "Depression report"})
        .padding(ui::Edges::top, topInset)
        .background(ui::View(ui::ColorView(colors::beige6)).ignoresSafeArea());
}

// The lambda captures the destination by reference and moves from it, so it must run before this
// function returns, and only once.
void append(const std::shared_ptr<InsightsSelectedDateDetailRouter>& router, Destination destination) {
    router->navigationPath.modify([&](ui::NavigationPath& path) { path.push_back(std::move(destination)); });
}

}  // namespace

ui::View InsightsSelectedDateDetailView::body() const {
    // State objects outlive a single run of body. Made as plain locals, the router and the model
    // would be new on each redraw, losing the pushed path and the playback.
    auto insightsDetailRouter =
        ui::stateObject<InsightsSelectedDateDetailRouter>([] { return InsightsSelectedDateDetailRouter::create(); });
    auto viewModel = ui::stateObject<InsightsSelectedDateDetailViewModel>([&] { return makeViewModel(section); });
    const auto& day = viewModel->section;

    // Blocks are identified by their entry's id; an id that occurs again in the day keeps its own
    // block (and row state) under a numbered identity.
    std::vector<ui::View> blocks;
    std::map<std::string, int> seen;
    for (const auto& item : day.items) {
        const std::string& id = item->id();
        // The count is read before it is raised: three items with id "a" see 0, 1 and 2 and become
        // "a", "a#1" and "a#2". Equal identities would make the blocks indistinguishable to the
        // view tree.
        const int repeat = seen[id]++;
        blocks.push_back(ui::View(InsightsSelectedDateDetailListCellView{item, viewModel})
                             .padding(ui::Edges::horizontal, 24)
                             .padding(ui::Edges::vertical, 10)
                             .id(repeat == 0 ? id : id + "#" + std::to_string(repeat)));
    }
    // The disappear handler belongs to the root and not to the whole stack, so that pushing a
    // report triggers it as well as closing the sheet. Sending no entry is what makes the model
    // stop its player.
    ui::View root = ui::VStack({InsightsSelectedDateDetailHeaderView{day.date},
                                ui::ScrollView(ui::VStack(std::move(blocks), ui::HorizontalAlignment::center, 12),
                                               ui::Axis::vertical, false)
                                    .trait("scrollBounce", "basedOnSize")},
                               ui::HorizontalAlignment::center, 14)
                        .onDisappear([viewModel] { viewModel->playingEntry.send(std::nullopt); });

    ui::DestinationRegistry destinations;
    // The inset is copied into the closure, which therefore needs no pointer to this short-lived
    // view value.
    destinations.add<Destination>([topInset = getTopSafeAreaSize](const Destination& d) { return report(d, topInset); });
    // The stack works on the router's own path through a binding, so going back also shortens the
    // path that the score lines append to. The router is put in the environment because each block
    // looks it up there.
    return ui::NavigationStack(insightsDetailRouter->pathBinding(), std::move(root), std::move(destinations))
        .environmentObject(insightsDetailRouter)
        .accessibilityIdentifier("insightsDetail");
}

ui::View InsightsSelectedDateDetailHeaderView::body() const {
    // The text is already formatted for the reader, so it is shown verbatim and not looked up as a
    // localisation key.
    const auto text = AppDateFormatType::current(AppDateFormat::insightsSelectedDateDetail).format(date);
    return ui::VStack({ui::ColorView(colors::beige3.opacity(0.8)).frame(48, 4).clipShape(ui::Shape::capsule()).padding(10),
                       ui::Text(ui::Verbatim{text})
                           .font(graphik(17, ui::FontWeight::semibold))
                           .foreground(colors::beige2)
                           .frame({.maxWidth = ui::infinity, .alignment = ui::Alignment::leading()})
                           .accessibilityIdentifier("insightsDetail.date")},
                      ui::HorizontalAlignment::center, 20)
        .padding(ui::Edges::horizontal, 24);
}

ui::View InsightsSelectedDateDetailListCellView::body() const {
    auto navigationRouter = ui::environmentObject<InsightsSelectedDateDetailRouter>();
    // The state object adopts the row the day already holds instead of making a second one, so the
    // player and this block work on the same observable members.
    auto row = ui::stateObject<InsightsEntryListCellViewModel>([&] { return entryListCellViewModel; });
    const auto& id = row->id();
    // voiceAnalysis returns by value; binding it to a const reference keeps that temporary alive
    // to the end of body. The button actions run later, so each copies the list it needs.
    const auto& analysis = row->voiceAnalysis();
    auto line = [](ui::Color color, const char* title, std::string score) {
        return ui::View(InsightsSelectedDateDetailListCellCommonAnxityAndDepressionLabelView{color, title, std::move(score)});
    };
    return ui::VStack({InsightsSelectedDateDetailListCellComponentView{row, viewModel},
                       ui::Button(line(colors::insightsStressed, "Anxiety", analysis.gadScoreText()),
                                  [navigationRouter, values = analysis.gad] {
                                      append(navigationRouter, Destination::anxietyTestResultReport(values));
                                  })
                           .accessibilityIdentifier("insightsDetail.anxiety." + id),
                       ui::ColorView(colors::beige4).frame({.height = 1, .maxWidth = ui::infinity}),
                       ui::Button(line(colors::insightsEntryDepression, "Depression", analysis.phqScoreText()),
                                  [navigationRouter, values = analysis.phq] {
                                      append(navigationRouter, Destination::depressionTestResultReport(values));
                                  })
                           .accessibilityIdentifier("insightsDetail.depression." + id)},
                      ui::HorizontalAlignment::center, 0)
        .padding(ui::Edges::bottom, 12);
}

// With the prompt "How was work?", an empty tag gives the prompt, but an absent tag gives an empty
// title and the prompt is not consulted.
std::string InsightsSelectedDateDetailListCellComponentView::title(const JournalEntry& entry) {
    if (!entry.tag) return {};
    if (!entry.tag->empty()) return std::string(*entry.tag);
    return entry.questionPrompt.value_or("");
}

ui::View InsightsSelectedDateDetailListCellComponentView::body() const {
    // The listener is a state object so that the subscription made on appearing is the one
    // cancelled on disappearing, even if body has run again in between.
    auto listener = ui::stateObject<RowListener>([] { return std::make_shared<RowListener>(); });
    const auto& row = entryListCellViewModel;
    const JournalEntry& entry = row->entry();
    // The playing flag is passed as a binding to the row, while the progress is a plain number
    // worked out now, so the ring moves only when body runs again. The tap action holds the row
    // and the model strongly.
    ui::View button = CommonButtonForAudioAndPenView{
        .isNote = entry.isNotes,
        .isPlaying = ui::bind(row, &InsightsEntryListCellViewModel::isPlaying),
        .progress = viewModel->ringProgress(*row),
        .didTapOnAudioButton = [row, model = viewModel] { model->requestPlayback(row); }}
                          .body()
                          .accessibilityIdentifier("insightsDetail.play." + entry.journalEntryID);
    ui::View texts = ui::VStack({ui::Text(ui::Verbatim{title(entry)})
                                     .font(graphik(15, ui::FontWeight::medium))
                                     .foreground(colors::beige1)
                                     .lineLimit(1)
                                     .accessibilityIdentifier("insightsDetail.title"),
                                 ui::Text(ui::LocalizedKey{row->subtitle(viewModel->documentsFolder())})
                                     .font(graphik(13))
                                     .foreground(colors::beige2)
                                     .accessibilityIdentifier("insightsDetail.subtitle")},
                                ui::HorizontalAlignment::leading, 5);
    // Subscribing on appearing pairs with cancelling on disappearing. A row that comes back
    // subscribes afresh and asks for the progress again, since another view of the player may have
    // taken it meanwhile.
    return ui::HStack({button, texts, ui::Spacer()}, ui::VerticalAlignment::center, 12)
        .padding(12)
        .background(ui::RoundedRectangle(16).fill(colors::appWhite))
        .accessibilityIdentifier("insightsDetail.row." + entry.journalEntryID)
        .onAppear([listener, row, model = viewModel] { listener->follow(row, model); })
        .onDisappear([listener] { listener->playing.cancel(); });
}

// The spacer pushes the score to the far edge and leaves a gap in the middle; the rectangular
// content shape asks for that gap to count as part of the surrounding button.
ui::View InsightsSelectedDateDetailListCellCommonAnxityAndDepressionLabelView::body() const {
    return ui::HStack({ui::Circle().fill(color).frame(12, 12),
                       ui::Text(ui::LocalizedKey{headerTitle}).font(graphik(15, ui::FontWeight::medium)).foreground(colors::beige1),
                       ui::Spacer(),
                       ui::HStack({ui::Text(ui::LocalizedKey{testScore}).font(graphik(17)).accessibilityIdentifier("insightsDetail.score"),
                                   ui::Image(ui::Symbol{"chevron.right"})
                                       .resizable()
                                       .aspectRatio(ui::ContentMode::fit)
                                       .frame({.height = 14})},
                                  ui::VerticalAlignment::center, 12)
                           .foreground(colors::beige3)},
                      ui::VerticalAlignment::center, 16)
        .padding(ui::Edges::vertical, 18)
        .trait("contentShape", "rectangle");
}

}  // namespace tovrenna
