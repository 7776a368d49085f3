/*
 * Assembles the middle of an entry's screen from its model and sends each action on its way. Card
 * taps push a destination on the router. The publish switch goes through its binding to
 * CommunityPublishSignal, which edits the entry and then starts or stops the timed toast. The
 * signal object is kept in view state, since it must remember the running wait from one body call
 * to the next. Share items are gathered on each pass and copied into the sheet's closure.
 */
#include "Tovrenna/journal/EntryDetailsMiddleContainerView.h"

#include "Tovrenna/journal/EntryDetailsVoiceAnalysisView.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/UserDefault.h"
#include "Tovrenna/app/MainTabViewSession.h"
#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/recording/EmotionsTaggingView.h"
#include "Tovrenna/ui/ActivityViewController.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomToggleStyle.h"
#include "Tovrenna/ui/ImageResource.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;
namespace runtime = platform::runtime;

namespace {

// Raises the signal, and lowers it 2.5 s later unless cancelled first (then it leaves the model
// alone). The wait runs on the loop's monotonic timers, so a wall clock set back cannot stretch it.
runtime::Task<void> runPublishSignal(std::shared_ptr<NewEntryModel> model) {
    // The model is taken by value, so the coroutine shares ownership of it across the wait and the
    // last step still has a model to change, even if the screen has closed.
    model->isShowCommunityToast.set(true);
    co_await runtime::sleep(CommunityPublishSignal::length);
    model->hideCommunityToast();
}

std::string fileURL(const std::filesystem::path& file) { return "file://" + std::filesystem::absolute(file).string(); }

}  // namespace

// The message keeps its default, so only the link and the file are filled in here, and each may be
// absent. A null console skips the printing. The line is printed when the items are gathered,
// which the container does on each body pass, not when the user shares.
EntryShareItems entryShareItems(const NewEntryModel& model, platform::cloud::Console* console) {
    EntryShareItems items;
    items.storePageURL = MainTabViewSession::appStorePageURL();
    items.audioFile = model.audioFileURL();
    if (console)
        console->print(std::string("SHARING FILE URL ") + (items.audioFile ? fileURL(*items.audioFile) : "NO FILE URL Found"));
    return items;
}

void CommunityPublishSignal::publish(const std::shared_ptr<NewEntryModel>& model, bool isPublic, runtime::MainLoop& loop) {
    // The time comes from the loop, so the entry's date follows the same clock source as the rest
    // of the loop's work.
    const platform::Date now = loop.now();
    model->journalEntry.modify([&](JournalEntry& e) { e.inspirationDate = now; });
    model->journalEntry.modify([&](JournalEntry& e) { e.inspirationPublicFlag = isPublic; });
    // The old wait has to be cancelled before a new one starts, or it would lower the newer signal
    // too early. With "on" at 0 s and again at 1 s, the first wait would hide the toast at 2.5 s,
    // not at 3.5 s.
    if (task_) task_->cancel();
    task_.reset();
    // A cancelled wait does not lower the toast, so switching off has to do it here. Switching on
    // again needs no such step, because the new task raises it anyway.
    if (isPublic)
        task_ = runtime::spawn(runPublishSignal(model), loop);
    else
        model->hideCommunityToast();
}

ui::View WellnessCheckComponentView::body() const {
    return ui::HStack({ui::Image(ui::Asset{imageNames::wellnessCheckIn}).resizable().aspectRatio(ui::ContentMode::fit).frame({.height = 53}),
                       ui::VStack({ui::Text("Check Your Wellness").font(graphik(17, ui::FontWeight::semibold)).foreground(colors::beige1),
                                   ui::Text(ui::LocalizedKey{subtitle}).font(graphik(15)).foreground(colors::beige1)},
                                  ui::HorizontalAlignment::leading),
                       ui::Spacer()},
                      ui::VerticalAlignment::center, 16)
        .padding(18)
        .background(ui::RoundedRectangle(16).fill(colors::appWhite));
}

ui::View EntryDetailsShareContainerView::body() const {
    auto isShowShareActivity = ui::state<bool>(false);
    auto shareButton =
        ui::Button(ui::HStack({ui::Image(ui::Symbol{"square.and.arrow.up"})
                                   .resizable()
                                   .aspectRatio(ui::ContentMode::fit)
                                   .frame({.height = 24})
                                   .foreground(colors::beige2),
                               ui::Text("Share to...").font(graphik(17, ui::FontWeight::medium)), ui::Spacer()},
                              ui::VerticalAlignment::center, 12)
                       .frame({.height = 78, .maxWidth = ui::infinity, .alignment = ui::Alignment::leading()})
                       .padding(ui::Edges::horizontal, 20),
                   [analytics = analytics, isShowShareActivity] {
                       // Without analytics the event is skipped and the sheet still opens. The
                       // event records the tap on the button, not a completed share.
                       if (analytics) analytics->logEvent("share_journal_entry");
                       isShowShareActivity.set(true);
                   })
            .accessibilityIdentifier("share.shareTo");
    // The switch has no state of its own: it shows and writes through the binding it was given, so
    // the publish steps run in the container's setter.
    auto publishSwitch =
        ui::Toggle(ui::HStack({ui::Image(ui::Asset{std::string(images::communityShareEntryDetail.name)})
                                   .resizable()
                                   .aspectRatio(ui::ContentMode::fit)
                                   .frame({.height = 24})
                                   .foreground(colors::beige2),
                               ui::Text("Publish to community").font(graphik(17, ui::FontWeight::medium))},
                              ui::VerticalAlignment::center, 12),
                   publishCommunity)
            .toggleStyle(CustomToggleStyle{.onColor = colors::appBlue,
                                           .offColor = ui::Color::asset(colorNames::switchOffColor),
                                           .thumbColor = colors::appWhite,
                                           .labelFontSize = 17})
            .padding(ui::Edges::horizontal, 20)
            .frame({.height = 78})
            .accessibilityIdentifier("share.publish");
    std::vector<ui::View> column{
        ui::Text("Share").font(graphik(17, ui::FontWeight::semibold)),
        ui::VStack({ui::View(shareButton), ui::ColorView(colors::beige4).frame({.height = 1, .maxWidth = ui::infinity}), publishSwitch},
                   ui::HorizontalAlignment::leading, 0)
            .background(ui::RoundedRectangle(16).fill(colors::appWhite.opacity(0.92)))};
    // isSharing is a plain value from the pass that built this view, so the note appears once the
    // container is rebuilt with the new flag.
    if (isSharing)
        column.push_back(ui::Text("Anonymously share your text entry with those who face the similar issue in the community.")
                             .font(graphik(13))
                             .lineSpacing(4)
                             .multilineTextAlignment(ui::TextAlignment::center)
                             .foreground(colors::shareDetailsColor)
                             .accessibilityIdentifier("share.note"));
    // An absent link or file keeps its place as an empty item, which the sheet leaves out.
    std::vector<ActivityItem> sheetItems{
        ActivityItem(platform::ui::ShareItem::text(shareLinkItem.text)),
        ActivityItem(platform::ui::ShareItem::link(shareLinkItem.storePageURL.value_or(""))),
        ActivityItem(platform::ui::ShareItem::file(shareLinkItem.audioFile.value_or(std::filesystem::path{})))};
    // The closure holds its own copy of the items because it is called after this body has
    // returned.
    return ui::VStack(std::move(column), ui::HorizontalAlignment::leading, 15)
        .foreground(colors::beige1)
        .sheet(isShowShareActivity.binding(), [sheetItems] { return ui::View(ActivityViewController{sheetItems}); });
}

ui::View EntryDetailsMiddleContainerView::body() const {
    auto store = ui::environmentObject<AppStore>();
    // Kept in view state so that later switches reach the same object. A new one on each pass
    // would have no handle to the running wait and could not cancel it.
    auto signal = ui::stateObject<CommunityPublishSignal>([] { return std::make_shared<CommunityPublishSignal>(); });
    auto shell = ui::environmentObjectIfPresent<ShellServices>();
    // A plain pointer that the switch's setter keeps and dereferences, so the loop must be present
    // and outlive this view.
    runtime::MainLoop* loop = store->services().loop;
    // This reference is for use within this pass only; the closures below capture the model and
    // read the entry afresh.
    const JournalEntry& entry = model->journalEntry.value();
    const bool isPublic = entry.inspirationPublicFlag.value_or(false);
    // Makes a tap handler for a destination. The handler owns a share of the router and a copy of
    // the destination, so it still works after this body returns; the router must not be null when
    // the tap comes.
    auto push = [r = router](EntryDetailDestination d) { return [r, d] { r->navigate(d); }; };

    std::vector<ui::View> children;
    // The two suggestions are checked independently, so an entry can show both cards, with anxiety
    // first, or just one, or none.
    if (model->shouldSuggestAnxietyTest())
        children.push_back(ui::View(WellnessCheckComponentView{"Are you feeling anxious?"})
                               .onTapGesture(push({entryDetail::AnxietyView{}}))
                               .accessibilityIdentifier("wellness.anxious"));
    if (model->shouldSuggestDepressionTest())
        children.push_back(ui::View(WellnessCheckComponentView{"Are you feeling depressed?"})
                               .onTapGesture(push({entryDetail::DepressionView{}}))
                               .accessibilityIdentifier("wellness.depressed"));
    children.push_back(ui::View(TopicsAndEmotionsView{false, false, model}).padding(ui::Edges::top, 8));
    // The setting is read on each pass and handed on as a plain value, so a change to it shows at
    // the next rebuild. A note has no recording and skips the section.
    if (!entry.isNotes) {
        UserDefault<bool> enabled{store->services().settings, EntryDetailsVoiceAnalysisView::settingKey, false};
        children.push_back(ui::View(EntryDetailsVoiceAnalysisView{router, model, enabled.value()}).padding(ui::Edges::bottom, 14));
    }
    auto m = model;
    // An entry whose flag was never set counts as not published. The getter asks the model each
    // time, so it sees what publish has just written, whereas isPublic above keeps this pass's
    // value. The setter captures the signal as well, which keeps it alive for as long as the
    // binding.
    ui::Binding<bool> publishCommunity(
        [m] { return m->journalEntry.value().inspirationPublicFlag.value_or(false); },
        [m, signal, loop](bool value) { signal->publish(m, value, *loop); });
    children.push_back(ui::View(EntryDetailsShareContainerView{publishCommunity, isPublic,
                                                               entryShareItems(*model, store->services().console.get()),
                                                               shell ? shell->analytics : nullptr})
                           .padding(ui::Edges::top, 10));
    return ui::VStack(std::move(children), ui::HorizontalAlignment::center, 24);
}

}  // namespace tovrenna
