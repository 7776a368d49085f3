/*
 * Builds the page of one opened entry from its model's observable values and runs what its buttons
 * ask for. entryDetailsBody assembles the views and hands each control a callback holding its own
 * copy of EntryDetailsActions, so a callback stays usable after the build has returned. The
 * actions change the model, the app's entry list or the tab shell's cover, and the page shows the
 * result on its next build. Two watches live beside the views: one keeps the network state up to
 * date for Save, the other moves follow-up screens from the model to the router.
 */
#include "Tovrenna/journal/EntryDetailsView.h"

#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/journal/EntryDetailsEditing.h"
#include "Tovrenna/journal/EntryDetailsMiddleContainerView.h"
#include "Tovrenna/recording/PlayerView.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "Tovrenna/ui/GenericAlert.h"
#include "Tovrenna/ui/GenericLoadingView.h"
#include "Tovrenna/ui/ToastView.h"
#include "platform/observe/Cancellable.h"
#include "platform/ui/Application.h"
#include "platform/ui/State.h"

#include <algorithm>

namespace tovrenna {

namespace ui = platform::ui;

// ---- Actions ----

void EntryDetailsActions::cancelTapped() const {
    // Cancel writes without asking isReachable and without an alert, unlike saveTapped. The player
    // is optional, since an entry need not have one.
    model->saveToFirestore();
    if (model->playerViewModel) model->playerViewModel->stop();
    if (tabViewModel) tabViewModel->fullScreenCover.set(std::nullopt);
}

void EntryDetailsActions::saveTapped() const {
    if (model->playerViewModel) model->playerViewModel->stop();
    model->reanalyzeIfTranscriptionChanged();
    ui::Application::shared().endEditing();
    // An empty isReachable counts as online, so actions built without a network source still save.
    if (!isReachable || isReachable()) {
        model->saveEntry();
        return;
    }
    // The alert is stored in the model, so its callbacks hold the model weakly; a shared pointer
    // here would make the model keep itself alive through its own alert. If the model has gone by
    // the time "Ok" is tapped, the tap does nothing.
    std::weak_ptr<NewEntryModel> weak = model;
    model->alert.set(GenericAlert("Network not available", "Please check your internet connection", [weak] {
        return std::vector<ui::AlertButton>{ui::AlertButton::cancel("Ok", [weak] {
            if (auto m = weak.lock()) m->resetProcessingState();
        })};
    }));
}

void EntryDetailsActions::deleteTapped() const {
    // The copy lets the alert's button run deleteConfirmed after this call has returned; capturing
    // `this` would leave a pointer to an actions value that may be gone.
    EntryDetailsActions self = *this;
    model->alert.set(GenericAlert("Delete", "Are you sure you want to delete?", [self] {
        return std::vector<ui::AlertButton>{ui::AlertButton::destructive("Delete", [self] { self.deleteConfirmed(); })};
    }));
}

void EntryDetailsActions::deleteConfirmed() const {
    model->saveDeletion();
    // The id is copied out first because the removal below compares every list entry against it.
    const std::string id = model->journalEntry.value().journalEntryID;
    if (appStore)
        appStore->journalEntryManager()->allEntries.modify([&](std::vector<SharedEntry>& entries) {
            // The list holds shared pointers, so each is tested before it is read; an empty one is
            // kept. Every entry with this id goes, not just the first: ids A, B, A with A deleted
            // leave B.
            std::erase_if(entries, [&](const SharedEntry& e) { return e && e->journalEntryID == id; });
        });
    if (model->playerViewModel) model->playerViewModel->stop();
    if (tabViewModel) tabViewModel->fullScreenCover.set(std::nullopt);
}

void EntryDetailsActions::undoPublishTapped() const {
    model->journalEntry.modify([](JournalEntry& e) { e.inspirationPublicFlag = false; });
    // The time comes from the app's services rather than straight from the system clock. With no
    // store the date falls back to a default-constructed one.
    const platform::Date now = appStore ? appStore->services().now() : platform::Date{};
    model->journalEntry.modify([&](JournalEntry& e) { e.inspirationDate = now; });
    model->hideCommunityToast();
}

// ---- Layout rules ----

double entryDetailsHorizontalMargin(const ui::Device& device) {
    // A tablet 1000 points wide gets 24 + 100 = 124 on each side; a phone gets 24 at any width.
    return device.isTablet() ? 24 + device.screen.width / 10 : 24;
}

double entryDetailsCardTopPadding(const ui::Device& device) {
    // The two tests are joined before the choice is made, so a tablet gets 32 at any height. A
    // phone of 811 points gets 32 and one of exactly 812 gets 12.
    return device.isTablet() || device.screen.height < 812 ? 32 : 12;
}

EntryDetailDestination entryDetailDestination(NewEntryDestination next) {
    // There is no default case, which lets a compiler warn when an enumerator is added. Until it
    // has a case of its own, such a value would leave the switch and open the breathing prompt.
    switch (next) {
        case NewEntryDestination::tellmeMore: return {entryDetail::TellmeMore{}};
        case NewEntryDestination::clouserView: return {entryDetail::ClouserView{}};
        case NewEntryDestination::breathPrompt: break;
    }
    return {entryDetail::BreathPrompt{}};
}

namespace detail {

namespace {

// The screens of the self-tests, the breathing exercise and the reports, until they are built.
const char* notBuiltTitle(const EntryDetailDestination& d) {
    // One overload per alternative and no catch-all, so a new destination without a title fails to
    // compile. The last four titles exist for that completeness: entryDetailDestinations and
    // entryDetailDestinationScreen give those destinations their own views before a title is
    // looked up. The literals have static lifetime, so the returned pointer stays valid.
    struct Titles {
        const char* operator()(const entryDetail::MindfulBreathingPrompt&) const { return "Mindful breathing"; }
        const char* operator()(const entryDetail::AnxietyView&) const { return "Anxiety test"; }
        const char* operator()(const entryDetail::AnxietyTest&) const { return "Anxiety test"; }
        const char* operator()(const entryDetail::DepressionView&) const { return "Depression test"; }
        const char* operator()(const entryDetail::DepressionTest&) const { return "Depression test"; }
        const char* operator()(const entryDetail::SelectTest&) const { return "Take a test"; }
        const char* operator()(const entryDetail::AnxietyTestResultView&) const { return "Anxiety report"; }
        const char* operator()(const entryDetail::DepressionTestResultView&) const { return "Depression report"; }
        const char* operator()(const entryDetail::ClouserView&) const { return "Entry details"; }
        const char* operator()(const entryDetail::TellmeMore&) const { return "Entry details"; }
        const char* operator()(const entryDetail::BreathPrompt&) const { return "Entry details"; }
        const char* operator()(const entryDetail::EnableVoiceAnalysisPromptView&) const { return "Entry details"; }
    };
    return std::visit(Titles{}, d.value);
}

ui::View toastLayer(const std::shared_ptr<NewEntryModel>& model, const EntryDetailsActions& actions) {
    // Hidden means an empty view inside the overlay's stack, which itself stays in place and
    // carries the spring animation for the toast's coming and going.
    if (!model->isShowCommunityToast.value()) return ui::EmptyView();
    return ui::View(ToastView{.title = "Published to community", .okTitle = "Undo", .action = [actions] { actions.undoPublishTapped(); }})
        .transition(ui::Transition::moveBottom)
        .accessibilityIdentifier("entryDetails.toast");
}

}  // namespace

ui::View entryDetailDestinationScreen(const EntryDetailDestination& d, const std::shared_ptr<NewEntryModel>&) {
    if (std::holds_alternative<entryDetail::EnableVoiceAnalysisPromptView>(d.value)) return EnableVoiceAnalysisPromptView{};
    return NotBuiltView{notBuiltTitle(d)};
}

ui::View entryDetailsBody(const std::shared_ptr<EntryDetailPusher>& router, const std::shared_ptr<NewEntryModel>& model) {
    auto appStore = ui::environmentObject<AppStore>();
    auto shell = ui::environmentObjectIfPresent<ShellServices>();
    auto recording = ui::environmentObjectIfPresent<RecordingServices>();
    auto tabViewModel = mainTabViewModel();
    // The shell's own network source wins over the shared one. The result may still be null, which
    // the next lines treat as online.
    std::shared_ptr<Reachability> reachability = shell && shell->reachability ? shell->reachability : Reachability::shared();

    // Seeded from the current path, so a Save before the first change of network already gets a
    // real answer.
    auto isReachable = ui::state<bool>(!reachability || reachability->currentPath.value().isSatisfied());
    // Kept as a state object so that the subscription lasts as long as the page instead of being
    // made again by each build. Without a network source an empty Cancellable fills the place.
    auto pathWatch = ui::stateObject<platform::observe::Cancellable>([&] {
        if (!reachability) return std::make_shared<platform::observe::Cancellable>();
        return std::make_shared<platform::observe::Cancellable>(
            reachability->publisher([isReachable](const platform::net::NetworkPath& path) { isReachable.set(path.isSatisfied()); }));
    });
    (void)pathWatch;
    // Each screen the model asks for after a save goes onto the router once; the model's copy is
    // cleared right away, so the same screen asked for again is pushed again.
    auto destinationWatch = ui::stateObject<platform::observe::Cancellable>([&] {
        // The model owns the publisher that stores this callback, so the callback must not own the
        // model in turn.
        std::weak_ptr<NewEntryModel> weak = model;
        return std::make_shared<platform::observe::Cancellable>(
            model->destination.subscribe([weak, router](const std::optional<NewEntryDestination>& next) {
                auto m = weak.lock();
                // Clearing the destination below publishes an empty value, which ends here. For
                // tellmeMore the first call navigates and clears, and the call for the empty value
                // returns without touching the router.
                if (!m || !next) return;
                router->navigate(entryDetailDestination(*next));
                m->destination.set(std::nullopt);
            }));
    });
    (void)destinationWatch;

    // Reachability is read when Save is tapped, not when the page is built, so a connection lost
    // in between is noticed.
    const EntryDetailsActions actions{model, appStore, tabViewModel, [isReachable] { return isReachable.value(); }};
    const ui::Device& device = ui::device();
    const double margin = entryDetailsHorizontalMargin(device);
    const ui::EdgeInsets safeArea = customSafeAreaInsets();

    // The card's parts are gathered in a vector because the player may be missing. Where there is
    // one, its 21 points of padding add to the stack's 29, leaving 50 under the header.
    std::vector<ui::View> card{ui::View(EntryDetailsHeaderView{[actions] { actions.cancelTapped(); },
                                                               [actions] { actions.saveTapped(); }})};
    if (model->playerViewModel) card.push_back(ui::View(PlayerView{model->playerViewModel}).padding(ui::Edges::top, 21));
    card.push_back(ui::View(EntryDetailsTitleAndTranscriptionView{model}));
    ui::View entryCard = ui::VStack(std::move(card), ui::HorizontalAlignment::center, 29)
                             .padding(ui::Edges::horizontal, margin)
                             .padding(ui::Edges::top, entryDetailsCardTopPadding(device))
                             .padding(ui::Edges::bottom, 28)
                             .background(ui::UnevenRoundedRectangle({.bottomLeading = 16, .bottomTrailing = 16}).fill(colors::appWhite))
                             .accessibilityIdentifier("entryDetails.card");
    ui::View middle = ui::View(EntryDetailsMiddleContainerView{router, model}).padding(ui::Edges::horizontal, margin);
    ui::View foot = ui::View(EntryDetailsBottomButtonView{model->isFromRecordView.value(), [actions] { actions.deleteTapped(); },
                                                          [actions] { actions.saveTapped(); }})
                        .padding(ui::Edges::horizontal, margin);
    // Two halves behind the content: white above, continuing the card, and beige below. The white
    // half is drawn 400 points higher, so pulling the page down past its top shows white. With
    // content 1600 high it covers -400 to 400, and the page's own beige fills the gap down to 800.
    ui::View backdrop = ui::VStack({ui::ColorView(colors::appWhite).ignoresSafeArea(ui::Edges::top).offset(0, -400),
                                    ui::ColorView(colors::beige6).ignoresSafeArea(ui::Edges::bottom)},
                                   ui::HorizontalAlignment::center, 0);
    // The 200 point spacer stands outside the backdrop and gives the foot buttons room to scroll
    // up.
    ui::View content = ui::VStack({ui::VStack({entryCard, middle, foot}, ui::HorizontalAlignment::center, 24).background(backdrop),
                                   ui::Spacer().frame({.height = 200})},
                                  ui::HorizontalAlignment::center, 0);

    // The binding to the model's alert is what brings up the alerts set by saveTapped and
    // deleteTapped.
    ui::View scroll = genericAlert(ui::ScrollView(content, ui::Axis::vertical, true), ui::bind(model, &NewEntryModel::alert))
                          .trait("scrollBounce", "basedOnSize")
                          .padding(ui::Edges::top, safeArea.bottom > 0 ? 0 : 4);
    // The page draws no status bar, so no backdrop is laid over the top inset: it would hide the
    // header, which the window shows from its top edge.
    ui::View screen = ui::GeometryReader([scroll](const ui::GeometryProxy&) { return scroll; })
                          .background(ui::ColorView(colors::beige6).ignoresSafeArea())
                          .navigationBarBackButtonHidden(true);
    // The loader is applied before the toast overlay, so the toast lies above it.
    screen = GenericLoadingView{ui::bind(model, &NewEntryModel::isShowLoader)}.apply(screen);
    screen = screen.overlay(ui::VStack({toastLayer(model, actions)}).padding(ui::Edges::bottom, 48).animation(ui::Animation::spring()),
                            ui::Alignment::bottom());
    // The recording flow's notification centre is preferred, then the shell delegate's. With
    // neither, the notification status is left as it is when the page appears.
    auto center = recording ? recording->entry.notificationCenter
                            : (shell && shell->delegate ? shell->delegate->center() : nullptr);
    return screen.onAppear([model, center] {
                     if (center) model->updateNotificationStatus(center->notificationSettings());
                 })
        .accessibilityIdentifier("entryDetails");
}

}  // namespace detail

ui::View EntryDetailsNavigationView::body() const {
    auto router = ui::stateObject<EntryDetailsNavigationRouter>(
        [&] { return entryDetailRouter ? entryDetailRouter : EntryDetailsNavigationRouter::create(); });
    // The router must be put into the environment around the whole stack: the root page and the
    // pushed screens are built for this router type, and the page looks it up there by that type.
    return ui::NavigationStack(router->pathBinding(), ui::View(EntryDetailsView<EntryDetailsNavigationRouter>{entryModel}),
                               entryDetailDestinations<EntryDetailsNavigationRouter>(entryModel))
        .environmentObject(router);
}

}  // namespace tovrenna
