/*
 * Builds the signed-in shell: the tabs, the tab bar, two toasts, the options sheet, the update
 * alert and the full-screen covers. MainTabViewModel holds the state that decides what shows, and
 * the views are bound to its published values, so a flow opens or closes by a change there. The
 * session is made from that model and loads while the shell is on screen. The layers are wrapped
 * from the inside out, so their order here is also their drawing order.
 */
#include "Tovrenna/app/MainTabView.h"

#include "Tovrenna/app/AccountLogOutPlaceholder.h"
#include "Tovrenna/app/CustomBottomSheet.h"
#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/app/MainTabViewSession.h"
#include "Tovrenna/app/MainTabViewTabBar.h"
#include "Tovrenna/app/NotBuiltView.h"
#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/insights/InsightsView.h"
#include "Tovrenna/insights/InsightsViewModel.h"
#include "Tovrenna/journal/EntryDetailsView.h"
#include "Tovrenna/journal/JournalEntryListView.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/recording/SelectTopicNavigationView.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomBottomSheetView.h"
#include "Tovrenna/ui/ToastView.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {

// Lays one toast over the content at the toast's own alignment, or at the bottom when there is
// none. The edge handed to the toast is the top only for an exact top alignment; any other
// alignment, a centred one for example, uses the bottom edge.
ui::View toastOverlay(ui::View content, ui::Binding<std::optional<GenericToast>> toast) {
    const std::optional<GenericToast> shown = toast.value();
    const ui::Alignment alignment = shown ? shown->alignment : ui::Alignment::bottom();
    const bool top = shown && shown->alignment == ui::Alignment::top();
    // The spring moves the toast alone (in when its id changes, out when it goes); the rest of
    // the shell changes without it.
    return content.overlay(ui::VStack({genericToastContent(toast, top ? ui::Edges::top : ui::Edges::bottom)})
                               .padding(ui::Edges::bottom, 48)
                               .animation(ui::Animation::spring()),
                           alignment);
}

// The visitor has one overload for each case, so a case added to the variant without a title here
// stops the build.
const char* coverTitle(const MainTabViewFullScreenCovers& cover) {
    struct Titles {
        const char* operator()(const MainTabViewFullScreenCovers::RerecordEntry&) const { return "New entry"; }
        const char* operator()(const MainTabViewFullScreenCovers::EntryDetails&) const { return "Entry details"; }
        const char* operator()(const MainTabViewFullScreenCovers::SelectTopic&) const { return "New entry"; }
        const char* operator()(const MainTabViewFullScreenCovers::ExerciseType&) const { return "Exercise"; }
        const char* operator()(const MainTabViewFullScreenCovers::RecordEntry&) const { return "New entry"; }
        const char* operator()(const MainTabViewFullScreenCovers::PostGratitutePopup&) const { return "Gratitude hour"; }
    };
    return std::visit(Titles{}, cover.value);
}

}  // namespace

ui::View MainTabView::body() const {
    auto store = ui::environmentObject<AppStore>();
    auto services = ui::environmentObject<ShellServices>();
    // A shell state already in the environment is used: a host that presents the shell's flows
    // itself (a test app) puts its own there. The app never does, so the shell makes its own.
    auto viewModel = ui::stateObject<MainTabViewModel>([&] {
        if (auto given = mainTabViewModel()) return given;
        return MainTabViewModel::create(services->analytics, LocationManager::shared(), store);
    });
    // Made after the view model because it is built from it. Like the other state objects here it
    // is kept between runs of body, so a redraw does not start a new session.
    auto session = ui::stateObject<MainTabViewSession>(
        [&] { return MainTabViewSession::create(store, viewModel, services->reachability); });

    // The Entries tab's model lives as long as the shell; its rows play in the page from the
    // documents folder.
    auto recording = ui::environmentObjectIfPresent<RecordingServices>();
    // Recording services may be absent from the environment. The list model is still made then,
    // with playback left at its defaults.
    auto entries = ui::stateObject<JournalEntryListViewModel>([&] {
        JournalEntryListPlaybackServices playback;
        if (recording) playback = {recording->entry.audio, recording->entry.documentsFolder};
        return JournalEntryListViewModel::create(store, std::move(playback));
    });

    // Chooses the view for one tab. The insights tab needs its model, so while insightViewModel is
    // null it falls through to the same titled placeholder as a tab that has no view here.
    auto content = [&](MainTabViewTabItem tab) {
        if (tab == MainTabViewTabItem::entitieswTabItem) return ui::View(JournalEntryListView{entries});
        if (tab == MainTabViewTabItem::accountTabItem) return ui::View(AccountLogOutPlaceholder{});
        if (tab == MainTabViewTabItem::insightsTabItem && viewModel->insightViewModel)
            return ui::View(InsightsView{viewModel->insightViewModel});
        return ui::View(NotBuiltView{title(tab)});
    };
    std::vector<std::pair<MainTabViewTabItem, ui::View>> tabs;
    // Every tab's view value is made on each run, not just the current one's, in the order of
    // allMainTabViewTabItems.
    for (MainTabViewTabItem tab : allMainTabViewTabItems) tabs.emplace_back(tab, content(tab));
    std::vector<ui::View> column{ui::TabView(ui::bind(viewModel, &MainTabViewModel::currentTab), std::move(tabs))
                                     .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})};
    // The bar is drawn while isShowTabBar is false. A view that sets the flag to true through
    // IsShowTabBarKey hides the bar, and the tab content, which has no height limit, takes over
    // its space.
    if (!viewModel->isShowTabBar.value())
        column.push_back(ui::View(MainTabViewTabBar{viewModel, store->services().notifications}));

    ui::View shell = ui::VStack(std::move(column), ui::HorizontalAlignment::center, 0)
                         .ignoresSafeArea()
                         .background(ui::ColorView(colors::beige6).ignoresSafeArea());
    // Both toasts go over the finished column, so they can cover the tab bar as well. The
    // no-internet toast is wrapped last and is drawn above the generic one when both show.
    shell = toastOverlay(shell, ui::bind(viewModel, &MainTabViewModel::genericToast));
    shell = toastOverlay(shell, ui::bind(viewModel, &MainTabViewModel::noInternetToast));
    // The options sheet is as tall as its content measured (the last measure stands for the next
    // showing until the content is measured again).
    auto getHeightOfSheet = ui::state<ui::Size>(ui::Size{});
    shell = customBottomSheet(shell, ui::bind(viewModel, &MainTabViewModel::isShowOptionsSheet),
                              ui::Binding<bool>::constant(false), [viewModel, getHeightOfSheet] {
                                  auto content = viewModel->showContentForOptionsView.value();
                                  // With no content set the sheet is an empty view, as there is
                                  // nothing to call.
                                  if (!content) return ui::View();
                                  ui::View sheet = content().readSize(getHeightOfSheet.binding());
                                  // Before the first measure the height is 0, so no detent is set
                                  // and the sheet keeps its default height. Once readSize has
                                  // stored a height of 320, say, the next run sets a detent of
                                  // 320. A detent of 0 would leave no room for the content.
                                  if (const double height = getHeightOfSheet.value().height; height > 0)
                                      sheet = sheet.presentationDetents({ui::PresentationDetent::height(height)});
                                  return sheet.presentationCornerRadius(16)
                                      .presentationBackground(colors::beige6);
                              });
    std::optional<std::string> storePage = MainTabViewSession::appStorePageURL();
    // Without a store page the action is empty, and the Ok button then just closes the alert.
    ui::Action openStorePage = storePage ? ui::openURL(*storePage) : ui::Action{};
    // Loading runs as the shell's task, and the session is stopped when the shell disappears. Both
    // closures hold the session, so it outlives this call of body.
    return shell.task([session] { return MainTabViewSession::loadSession(session); })
        .onDisappear([session] { session->stop(); })
        .alert("Update", ui::bind(session, &MainTabViewSession::isShowAppVersionAlert),
               {ui::AlertButton::cancel("Ok", openStorePage)}, ui::TextContent("Please update to latest version."))
        .fullScreenCover<MainTabViewFullScreenCovers>(
            ui::bind(viewModel, &MainTabViewModel::fullScreenCover),
            [](const MainTabViewFullScreenCovers& cover) {
                // The recording flow: a new entry, one with a model handed over, one recorded again.
                if (std::holds_alternative<MainTabViewFullScreenCovers::RecordEntry>(cover.value))
                    return ui::View(SelectTopicNavigationView{nullptr});
                if (auto* c = std::get_if<MainTabViewFullScreenCovers::SelectTopic>(&cover.value))
                    return ui::View(SelectTopicNavigationView{c->model});
                if (auto* c = std::get_if<MainTabViewFullScreenCovers::RerecordEntry>(&cover.value))
                    return ui::View(SelectTopicNavigationView{c->model});
                // The details flow gets a router of its own, so its navigation path stays apart
                // from the shell's state.
                if (auto* c = std::get_if<MainTabViewFullScreenCovers::EntryDetails>(&cover.value))
                    return ui::View(EntryDetailsNavigationView{EntryDetailsNavigationRouter::create(), c->model});
                // ExerciseType and PostGratitutePopup are the cases left at this point; they get a
                // placeholder with the title from coverTitle.
                return ui::View(NotBuiltView{coverTitle(cover), NotBuiltView::Presentation::cover});
            })
        .environment<IsShowTabBarKey>(ui::bind(viewModel, &MainTabViewModel::isShowTabBar))
        .environment<MainTabViewModelKey>(viewModel);
}

}  // namespace tovrenna
