// A test-only app: every design-system component on one gallery, served by the browser host so
// the gallery road (gallery.mjs) can use each of them in a real browser by mouse and keyboard;
// its Journal tab holds the small invitation card and opens the closing screen after an entry.
// Prints "URL <address>" on its first line, then serves until its standard input closes (or five
// minutes pass, so a lost test never leaves it running).
//
// What the components did shows as plain texts with identifiers ("state-..."), so the road reads
// the app's side of every act from the page. The password itself is never shown, only its length.

#include "RunUntilClosed.h"
#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/journal/CommonButtonForAudioAndPenView.h"
#include "Tovrenna/journal/JournalEntryClosureView.h"
#include "Tovrenna/journal/SmallCardComponentView.h"
#include "Tovrenna/ui/ActivityViewController.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/AppLottieView.h"
#include "Tovrenna/ui/AppProgressStyle.h"
#include "Tovrenna/ui/BackButtonView.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/ConfettiViewRepresentable.h"
#include "Tovrenna/ui/CustomBottomSheetView.h"
#include "Tovrenna/ui/CustomSlider.h"
#include "Tovrenna/ui/CustomTextField.h"
#include "Tovrenna/ui/CustomToggleView.h"
#include "Tovrenna/ui/DatePickerSheetView.h"
#include "Tovrenna/ui/FlowLayOut.h"
#include "Tovrenna/ui/GenericAlert.h"
#include "Tovrenna/ui/GenericLoadingView.h"
#include "Tovrenna/ui/GenericToast.h"
#include "Tovrenna/ui/ImageResource.h"
#include "Tovrenna/ui/LoadingComponentView.h"
#include "Tovrenna/ui/PulsatingView.h"
#include "Tovrenna/ui/SearchBar.h"
#include "Tovrenna/ui/SecureTextField.h"
#include "Tovrenna/ui/TestHeaderComponentView.h"
#include "Tovrenna/ui/TestPromptLaterButtonView.h"
#include "Tovrenna/ui/TestPromptMiddleContainerView.h"
#include "Tovrenna/ui/TestPromptStartButtonView.h"
#include "Tovrenna/ui/TestPromptTimeButtonView.h"
#include "Tovrenna/ui/ToastView.h"
#include "Tovrenna/ui/ToggleButtonStyle.h"
#include "Tovrenna/ui/WebView.h"
#include "platform/observe/Published.h"
#include "platform/ui/Bar.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/State.h"

#include <cmath>
#include <iostream>
#include <set>
#include <thread>

namespace ui = platform::ui;
namespace observe = platform::observe;
namespace runtime = platform::runtime;
using namespace tovrenna;
using namespace std::chrono_literals;

namespace {

// The value a push puts on the path. GalleryScreen registers the closure that turns it into a
// DetailScreen, and the number is all that tells two details apart, so two with the same number
// compare equal.
struct Detail {
    int number;
    bool operator==(const Detail&) const = default;
};

// The state the screens share through one shared_ptr. Bodies read it with value() or hand controls
// a binding to a field, and actions write it with set() or modify(). Closures capture the pointer
// by value, so a pending callback keeps the model alive.
struct GalleryModel {
    // Not owned. main points it at its own loop before the root is set, because the toast and
    // loading actions dereference it without a check.
    runtime::MainLoop* loop = nullptr;
    // Index of the chosen tab. It has to follow the order of the screens in GalleryScreen's
    // TabView, and tabButton is given the same numbers: 0 Components, 1 Prompts, 2 Journal, 3
    // Platform.
    observe::Published<int> tab{0};
    // The Components tab's stack. "Push detail" appends to it while "Next detail" replaces it
    // whole, and its size is the depth shown in "state-choice".
    observe::Published<ui::NavigationPath> path;
    observe::Published<std::string> email;
    observe::Published<std::string> password;
    observe::Published<bool> showPassword{false};
    observe::Published<std::string> search;
    observe::Published<bool> reminder{false};
    observe::Published<bool> lessStress{false};
    // Runs from 0 to 100, the range given to CustomSlider. The progress bar wants a fraction, so
    // it gets this divided by 100: the starting 20 is drawn as 0.2.
    observe::Published<double> slider{20};
    observe::Published<bool> sliding{false};
    observe::Published<bool> bottomSheet{false};
    // Handed to the bottom sheet as a binding and otherwise only read here, for the "sheet closed"
    // part of "state-choice".
    observe::Published<bool> bottomSheetClosed{false};
    observe::Published<bool> sheet{false};
    observe::Published<bool> cover{false};
    observe::Published<bool> dialog{false};
    // The optional carries the alert itself, so setting a value is what raises it; there is no
    // separate flag to keep in step. The toast below has the same shape.
    observe::Published<std::optional<GenericAlert>> alert;
    observe::Published<std::optional<GenericToast>> toast;
    observe::Published<std::optional<platform::Date>> birthday;
    observe::Published<bool> loading{false};
    observe::Published<bool> pulsing{false};
    observe::Published<std::string> choice{"none"};
    observe::Published<int> prompts{0};
    observe::Published<int> cardPresses{0};
    // The app's own tab view model, standing beside the gallery's tab index. It holds the cover
    // that the Journal tab opens, and main must fill it before the root is set since JournalScreen
    // and GalleryScreen dereference it.
    std::shared_ptr<MainTabViewModel> shell;
    // The two totals for the closing screen, phq first and gad second. openClosure writes them and
    // ClosureFlow reads them.
    observe::Published<std::pair<int, int>> closureTotals{{0, 0}};
    // The Platform tab: the list's rows in view (by their hooks) and how often rows appeared.
    observe::Published<std::set<int>> rowsInView;
    // Counts every appearance and is not lowered when a row leaves, so a row scrolled out and back
    // counts twice, whereas rowsInView holds it once.
    observe::Published<int> rowAppearances{0};
    // The audio button's ring: a tap moves it on by a quarter.
    observe::Published<std::set<int>> columnsInView;
    observe::Published<bool> ringPlaying{true};
    // A fraction of the full ring: 0.25 at the start shows as "ring 25 %", and one tap makes it 50
    // %.
    observe::Published<double> ringProgress{0.25};
};
using Model = std::shared_ptr<GalleryModel>;

// Builds the state texts the page is read by. The identifier is what a test looks up, so renaming
// one breaks the lookup. Verbatim marks the text as literal, which matters because some labels
// repeat what the user typed.
ui::View label(std::string text, const std::string& identifier) {
    return ui::Text(ui::Verbatim{std::move(text)}).font(graphik(15)).foreground(colors::beige1).accessibilityIdentifier(identifier);
}

ui::View heading(const char* key) {
    return ui::Text(key).font(graphik(13, ui::FontWeight::semibold)).foreground(colors::beige3);
}

// Gives the gallery's buttons one height and full width, so callers choose only the title, the
// colour type, the identifier and the action.
ui::View appButton(const char* title, AppButtonType type, const std::string& identifier, ui::Action action) {
    return ui::Button(title, std::move(action))
        .buttonStyle(AppButtonStyle{.type = type, .buttonHeight = 48, .isShowInfinityWidth = true})
        .accessibilityIdentifier(identifier);
}

std::string onOff(bool on) { return on ? "on" : "off"; }

// A pushed screen: its own counter (view state), the app's back button and a button that puts
// the next detail in its place.
struct DetailScreen {
    Model model;
    int number;
    ui::View body() const {
        // View state rather than model fields: the counters belong to this screen and start from
        // 0. The "state-detail" label shows both, so a reader can tell whether a replaced detail
        // kept its counters or began again.
        auto notes = ui::state<int>(0);
        auto appeared = ui::state<int>(0);
        // The closures below take these local copies. Capturing the members instead would capture
        // this, and the DetailScreen is a short-lived value that may be gone by the time a button
        // is pressed.
        auto m = model;
        const int n = number;
        // "Next detail" sets the whole path to a single element instead of pushing: from Detail 1
        // the path [1] becomes [2], so the depth stays at 1 and going back leads to the root, not
        // to the earlier detail.
        return ui::VStack({
                              ui::View(BackButtonView{"arrow.left", {}}).accessibilityIdentifier("detail-back"),
                              ui::Text(ui::Verbatim{"Detail " + std::to_string(n)})
                                  .font(ui::Font::custom("Recoleta", 28, ui::FontWeight::semibold))
                                  .foreground(colors::beige1)
                                  .accessibilityIdentifier("detail-title"),
                              label("notes " + std::to_string(notes.value()) + ", appeared " +
                                        std::to_string(appeared.value()),
                                    "state-detail"),
                              appButton("Add a note", AppButtonType::light, "detail-note",
                                        [notes] { notes.set(notes.value() + 1); }),
                              appButton("Next detail", AppButtonType::dark, "detail-replace",
                                        [m, n] { m->path.set({Detail{n + 1}}); }),
                              ui::Spacer(),
                          },
                          ui::HorizontalAlignment::leading, 16)
            .padding(24)
            .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
            .background(colors::beige6)
            .navigationBarBackButtonHidden()
            .onAppear([appeared] { appeared.set(appeared.value() + 1); });
    }
};

ui::View slider(const Model& m) {
    // Both bindings lead into the model, so a drag changes the label and the progress bar in
    // ComponentsScreen as well as the knob.
    return ui::View(CustomSlider{.value = ui::bind(m, &GalleryModel::slider),
                        .isDragging = ui::bind(m, &GalleryModel::sliding),
                        .range = {0, 100},
                        .knobWidth = std::nullopt,
                        .width = 300,
                        .height = 24,
                        .viewBuilder = [](const CustomSliderComponents& c) {
                            // CustomSlider works out the geometry and hands over three parts;
                            // apply() puts each one's placement on the shape drawn here. The
                            // shapes share a leading edge so that those placements start from the
                            // same side, and the knob comes last to lie over both bars.
                            return ui::ZStack({c.barLeft.apply(ui::Capsule().fill(colors::appBlue).frame({.height = 6})),
                                               c.barRight.apply(ui::Capsule().fill(colors::beige4).frame({.height = 6})),
                                               c.knob.apply(ui::Circle()
                                                                .fill(colors::appWhite)
                                                                .shadow(ui::ShadowSpec{ui::Color::black().opacity(0.25), 2, 0, 1}))},
                                              ui::Alignment::leading());
                        }})
        .accessibilityIdentifier("slider");
}

struct ComponentsScreen {
    Model model;
    ui::View body() const {
        auto m = model;
        // Only the size of this goes into a label. Keep it that way when adding texts, since
        // labels end up on the page as plain text.
        const std::string password = m->password.value();
        std::vector<ui::View> chips;
        // Seven words of differing length, so that FlowLayOut has lines to break. The vector is
        // moved into the layout further down and must not be used after that.
        for (const char* chip : {"Calm", "Grateful", "Tired", "Hopeful", "Anxious", "Proud", "Lonely"})
            chips.push_back(ui::Text(chip)
                                .font(graphik(15))
                                .foreground(colors::beige1)
                                .padding(ui::EdgeInsets{8, 12, 8, 12})
                                .background(ui::Capsule().fill(colors::beige4)));
        // Each field or switch is followed by a label that reads the same published value. The
        // control writes through its binding and the label is built from the model, so the text
        // proves that the change reached the app and not just the control.
        auto content = ui::VStack(
            {
                ui::Text("Components")
                    .font(ui::Font::custom("Recoleta", 28, ui::FontWeight::semibold))
                    .foreground(colors::beige1),
                heading("Fields"),
                CustomTextField{"Enter your email", ui::bind(m, &GalleryModel::email)},
                label("email " + m->email.value(), "state-email"),
                SecureTextField{"Password", false, ui::bind(m, &GalleryModel::password),
                                ui::bind(m, &GalleryModel::showPassword)},
                label("password of " + std::to_string(password.size()) + " characters", "state-password"),
                SearchBar{ui::bind(m, &GalleryModel::search)},
                label("search " + m->search.value(), "state-search"),
                heading("Switches"),
                ui::View(CustomToggleView{"Reminder", 17, colors::beige1, ui::bind(m, &GalleryModel::reminder)})
                    .accessibilityIdentifier("reminder"),
                label("reminder " + onOff(m->reminder.value()), "state-reminder"),
                ui::Toggle("Less stress", ui::bind(m, &GalleryModel::lessStress))
                    .toggleStyle(ToggleButtonStyle{.height = 56})
                    .accessibilityIdentifier("less-stress"),
                label("less stress " + onOff(m->lessStress.value()), "state-less-stress"),
                heading("Slider and progress"),
                slider(m),
                label("slider " + std::to_string(static_cast<int>(std::lround(m->slider.value()))), "state-slider"),
                AppProgressStyle{}(m->slider.value() / 100),
                heading("Presentations"),
                appButton("Bottom sheet", AppButtonType::light, "open-bottom-sheet", [m] { m->bottomSheet.set(true); }),
                appButton("Toast", AppButtonType::light, "open-toast",
                          [m] { raiseToast(*m->loop, m, &GalleryModel::toast, GenericToast::passing("Saved to your journal")); }),
                appButton("Alert", AppButtonType::light, "open-alert",
                          [m] {
                              // The alert takes a function that returns its buttons, not the
                              // buttons themselves. Each button's action captures the model again,
                              // because it runs later than the press that raised the alert. The
                              // choice ends as "deleted" or "kept" and shows in "state-choice".
                              m->alert.set(GenericAlert("Delete entry?", "This cannot be undone.", [m] {
                                  return std::vector<ui::AlertButton>{
                                      ui::AlertButton::destructive("Delete", [m] { m->choice.set("deleted"); }),
                                      ui::AlertButton::cancel("Keep", [m] { m->choice.set("kept"); })};
                              }));
                          }),
                appButton("Confirmation dialog", AppButtonType::light, "open-dialog", [m] { m->dialog.set(true); }),
                appButton("Sheet", AppButtonType::blue, "open-sheet", [m] { m->sheet.set(true); }),
                appButton("Cover", AppButtonType::blue, "open-cover", [m] { m->cover.set(true); }),
                appButton("Push detail", AppButtonType::dark, "push",
                          [m] { m->path.modify([](ui::NavigationPath& p) { p.push_back(Detail{1}); }); }),
                appButton("Load for a while", AppButtonType::reachDark, "loading", [m] {
                    // Shows the loading view through the binding at the end of this body.
                    m->loading.set(true);
                    // The flag is cleared by the loop 1.5 seconds later. Sleeping here instead
                    // would hold up the loop, and the loading view could not be drawn in the
                    // meantime.
                    m->loop->postAfter(1500ms, [m] { m->loading.set(false); });
                }),
                label("choice " + m->choice.value() + ", depth " + std::to_string(m->path.value().size()) +
                          ", sheet closed " + onOff(m->bottomSheetClosed.value()),
                      "state-choice"),
                heading("Text"),
                ui::Text("Read the [terms](https://example.org/terms) and *take your time*: **nothing** is shared.")
                    .font(graphik(15))
                    .foreground(colors::beige1)
                    .accessibilityIdentifier("markdown"),
                FlowLayOut{.alignment = ui::Alignment::leading(), .spacing = 8}(std::move(chips)),
                ui::Spacer(24),
            },
            ui::HorizontalAlignment::leading, 14);
        // The padding sits inside the scroll view, so it scrolls with the content, while the frame
        // and background sit outside and keep the whole tab filled.
        auto page = ui::ScrollView(content.padding(ui::Edges::horizontal, 22).padding(ui::Edges::vertical, 16))
                        .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
                        .background(colors::beige6);
        // Applied to the finished page rather than to the scrolled content, so the loading view
        // belongs to the visible area and does not scroll away.
        return GenericLoadingView{ui::bind(m, &GalleryModel::loading)}.apply(page);
    }
};

// Shows the prompt parts, and below them the animated and web-backed components. The parts with
// buttons report to one counter, while the pulse has its own toggle.
struct PromptsScreen {
    Model model;
    ui::View body() const {
        auto m = model;
        // One action shared by both header buttons, the time, start and later buttons, and the
        // toast's "Undo". The label gives only the sum, so a test has to compare the count before
        // and after a press to know that this press arrived.
        auto pressed = [m] { m->prompts.set(m->prompts.value() + 1); };
        // Everything sits in one scroll view, so the lower components may need scrolling to before
        // they can be seen or clicked. The pulse toggle and PulsatingView are bound to the same
        // flag, so switching one drives the other.
        return ui::ScrollView(
                   ui::VStack(
                       {
                           TestHeaderComponentView{.title = "What happened?",
                                                   .fontSize = 28,
                                                   .buttonTitle = "Next",
                                                   .disable = false,
                                                   .didTapOnBackButton = pressed,
                                                   .action = pressed},
                           TestPromptMiddleContainerView{.outerSpacing = 24,
                                                         .innerSpacing = 8,
                                                         .timing = "2 min",
                                                         .title = "Are you feeling\nanxious?",
                                                         .subTitle = "A short test helps you see how you are."},
                           TestPromptTimeButtonView{"Duration", "5 min", pressed},
                           TestPromptStartButtonView{"Start", pressed},
                           TestPromptLaterButtonView{"Maybe later", pressed},
                           label("prompt buttons pressed " + std::to_string(m->prompts.value()), "state-prompts"),
                           ToastView{.title = "Published to community", .okTitle = "Undo", .action = pressed},
                           ui::HStack({ui::View(PulsatingView{ui::bind(m, &GalleryModel::pulsing), colors::appPurple}).frame(60, 60),
                                       ui::Toggle("Pulse", ui::bind(m, &GalleryModel::pulsing)).accessibilityIdentifier("pulse")},
                                      ui::VerticalAlignment::center, 16),
                           LoadingComponentView{},
                           ui::View(AppLottieView{"welcome", LottieLoopMode::loop(), true}).frame(80, 80),
                           ui::View(ConfettiView{.cellBirthRate = 1}).frame({.height = 80, .maxWidth = ui::infinity}),
                           ActivityViewController{{"A quiet morning walk", "https://example.org/entry"}},
                           WebView{"https://example.org/privacy", nullptr},
                       },
                       ui::HorizontalAlignment::leading, 16)
                       .padding(22))
            .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
            .background(colors::beige6);
    }
};

// The closing screen's flow: a router taking entry-details destinations, as the entry-details
// flow's own does.
class GalleryFlowRouter final : public RouterProtocol<EntryDetailDestination> {
public:
    // Uses new because std::make_shared cannot reach the private constructor. The result is held
    // by a shared_ptr from the start, as stateObject's factory in ClosureFlow returns it.
    static std::shared_ptr<GalleryFlowRouter> create() { return std::shared_ptr<GalleryFlowRouter>(new GalleryFlowRouter()); }

private:
    // Private, so that create() is the one way to make a router and none can live on the stack.
    GalleryFlowRouter() = default;
};

// Reads the shell, not the gallery's own tab field: "cover open" or "cover closed", then the name
// of the shell's current tab. It therefore shows what the closing screen did to the shell, while
// the gallery's visible tab is left as it was.
std::string coverState(const Model& m) {
    return std::string("cover ") + (m->shell->fullScreenCover.value() ? "open" : "closed") + ", tab " +
           caseName(m->shell->currentTab.value());
}

struct JournalScreen {
    Model model;
    ui::View body() const {
        auto m = model;
        // Both closing buttons go through here and differ only in the totals: 4 and 6 for the
        // light one, 22 and 21 for the heavy one.
        auto openClosure = [m](int phq, int gad) {
            // Set before the cover is opened, since ClosureFlow reads the totals when it builds
            // its body. In the other order the cover could be built with the previous pair, or
            // with 0 and 0 the first time.
            m->closureTotals.set({phq, gad});
            // This alone presents the flow: GalleryScreen binds a full-screen cover to the shell's
            // value. Its closure ignores which case is set, so any case would open the same
            // ClosureFlow.
            m->shell->fullScreenCover.set(MainTabViewFullScreenCovers::recordEntry());
        };
        // The "state-closure" label stays on this tab beneath the cover, so once the flow has
        // closed it tells how the shell was left.
        return ui::ScrollView(
                   ui::VStack(
                       {
                           ui::Text("Journal")
                               .font(ui::Font::custom("Recoleta", 28, ui::FontWeight::semibold))
                               .foreground(colors::beige1),
                           SmallCardComponentView{.content =
                                                      [m] {
                                                          // The card takes a function that makes its button,
                                                          // so any view can stand there. A press is counted in
                                                          // the model and shows in "state-card".
                                                          return ui::Button("Enable", [m] { m->cardPresses.set(m->cardPresses.value() + 1); })
                                                              .buttonStyle(AppButtonStyle{.type = AppButtonType::dark,
                                                                                          .cornerRadius = 24,
                                                                                          .buttonHeight = 48})
                                                              .accessibilityIdentifier("card-button");
                                                      },
                                                  .title = "Monitor your well-being",
                                                  .subTitle = "Voice analysis shows how you sound\nfrom one entry to the next.",
                                                  .image = imageNames::leafBothSide},
                           label("card button pressed " + std::to_string(m->cardPresses.value()), "state-card"),
                           appButton("Closing screen, light totals", AppButtonType::light, "closure-light",
                                     [openClosure] { openClosure(4, 6); }),
                           appButton("Closing screen, heavy totals", AppButtonType::dark, "closure-heavy",
                                     [openClosure] { openClosure(22, 21); }),
                           label(coverState(m), "state-closure"),
                       },
                       ui::HorizontalAlignment::leading, 16)
                       .padding(22))
            .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
            .background(colors::beige6);
    }
};

// What the platform draws for the screens: a long list whose rows appear as they are scrolled
// into view.
struct PlatformScreen {
    Model model;
    ui::View body() const {
        auto m = model;
        std::vector<ui::View> rows;
        // 60 rows of 44 make 2640 in a list 300 high, so about seven fit at once and the rest must
        // be scrolled to. The number i serves as the row's text, its id and its entry in
        // rowsInView.
        for (int i = 1; i <= 60; ++i)
            rows.push_back(ui::Text(ui::Verbatim{"Row " + std::to_string(i)})
                               .font(graphik(15))
                               .foreground(colors::beige1)
                               .frame({.height = 44, .maxWidth = ui::infinity, .alignment = ui::Alignment::leading()})
                               .onAppear([m, i] {
                                   // The set holds a row while it is in view: onAppear inserts the
                                   // number and onDisappear erases it. The two must stay paired,
                                   // or the range shown in "state-rows" would keep rows that have
                                   // left.
                                   m->rowsInView.modify([i](std::set<int>& s) { s.insert(i); });
                                   m->rowAppearances.set(m->rowAppearances.value() + 1);
                               })
                               .onDisappear([m, i] { m->rowsInView.modify([i](std::set<int>& s) { s.erase(i); }); })
                               .id(i));
        // A strip of 60 days, a bar each (its percent cycles through 0, 25, ..., 150).
        std::vector<ui::View> columns;
        // At 27 wide with gaps of 10 and 12 of padding at each end, the strip is 60 * 27 + 59 * 10
        // + 24 = 2234 wide, so it scrolls sideways in an ordinary window.
        for (int i = 1; i <= 60; ++i) {
            // Day 1 gives 25, day 6 gives 150 and day 7 starts again at 0, so the strip covers an
            // empty bar, a full one and values above 100.
            const double percent = (i % 7) * 25;
            columns.push_back(ui::VStack({ui::Bar(percent, colors::appPurple, 8).frame({.width = 16}),
                                          ui::Text(ui::Verbatim{std::to_string(i)}).font(graphik(13)).foreground(colors::beige2)},
                                         ui::HorizontalAlignment::center, 6)
                                  .frame({.width = 27, .maxHeight = ui::infinity})
                                  .accessibilityIdentifier("day-" + std::to_string(i))
                                  .onAppear([m, i] { m->columnsInView.modify([i](std::set<int>& s) { s.insert(i); }); })
                                  .onDisappear([m, i] { m->columnsInView.modify([i](std::set<int>& s) { s.erase(i); }); })
                                  .id(i));
        }
        const auto& days = m->columnsInView.value();
        // std::set keeps its numbers in order, so the first and last are the lowest and highest in
        // view: {3, 4, 5} reads "3-5". The empty case comes first because begin() and rbegin() of
        // an empty set must not be dereferenced. Only the ends are shown, so a gap between them
        // would not be seen.
        std::string columnsInView = days.empty() ? "none" : std::to_string(*days.begin()) + "-" + std::to_string(*days.rbegin());
        const auto& shown = m->rowsInView.value();
        // The same reading for the rows. Before any row has appeared the label says "none", which
        // a test can wait to see change.
        std::string inView = shown.empty() ? "none"
                                           : std::to_string(*shown.begin()) + "-" + std::to_string(*shown.rbegin());
        // The ring button gets its progress as a plain number, not a binding, so a tap changes the
        // model and the new value reaches the button when this body is built again. The columns
        // and rows are moved into their containers here, so nothing after this may use the two
        // vectors.
        return ui::VStack({ui::Text("Platform")
                               .font(ui::Font::custom("Recoleta", 28, ui::FontWeight::semibold))
                               .foreground(colors::beige1),
                           label("rows in view " + inView + ", appeared " + std::to_string(m->rowAppearances.value()),
                                 "state-rows"),
                           ui::HStack({ui::View(CommonButtonForAudioAndPenView{
                                               .isPlaying = ui::bind(m, &GalleryModel::ringPlaying),
                                               .progress = m->ringProgress.value(),
                                               .didTapOnAudioButton = [m] { m->ringProgress.set(m->ringProgress.value() + 0.25); }})
                                               .accessibilityIdentifier("ring-button"),
                                       label("ring " + std::to_string(static_cast<int>(std::lround(m->ringProgress.value() * 100))) + " %",
                                             "state-ring")},
                                      ui::VerticalAlignment::center, 16),
                           ui::ScrollView(ui::LazyHStack(std::move(columns), ui::VerticalAlignment::center, 10)
                                              .padding(ui::Edges::horizontal, 12)
                                              .accessibilityIdentifier("bar-strip"),
                                          ui::Axis::horizontal, false)
                               .frame({.height = 150, .maxWidth = ui::infinity})
                               .background(colors::appWhite),
                           label("columns in view " + columnsInView, "state-columns"),
                           ui::List(std::move(rows))
                               .frame({.height = 300, .maxWidth = ui::infinity})
                               .background(colors::appWhite)
                               .accessibilityIdentifier("rows-list"),
                           ui::Spacer()},
                          ui::HorizontalAlignment::leading, 16)
            .padding(22)
            .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
            .background(colors::beige6);
    }
};

// One flow per opening of the cover: its router is the cover's view state.
struct ClosureFlow {
    Model model;
    ui::View body() const;
};

ui::View ClosureFlow::body() const {
    // The first destination is pushed inside the factory, so the router already has the closing
    // screen on its path when the stack is first built. Navigating in the body itself would push
    // again each time the body ran.
    auto router = ui::stateObject<GalleryFlowRouter>([] {
        auto r = GalleryFlowRouter::create();
        r->navigate(EntryDetailDestination{entryDetail::ClouserView{}});
        return r;
    });
    // Copied out as two numbers, so the destination closure below holds plain values and needs no
    // model.
    const auto [phq, gad] = model->closureTotals.value();
    ui::DestinationRegistry destinations;
    // The path holds one type, EntryDetailDestination, for every screen of the flow, so one
    // registration serves them all and picks the view by the variant inside.
    destinations.add<EntryDetailDestination>([phq, gad](const EntryDetailDestination& d) -> ui::View {
        if (std::holds_alternative<entryDetail::ClouserView>(d.value))
            return JournalEntryClosureView<GalleryFlowRouter>{JournalEntryClosureViewModel(phq, gad)};
        // Any other destination gets a plain page naming its case. That lets a test see where the
        // closing screen leads without the real screens behind it.
        return ui::VStack({BackButtonView{"arrow.left", {}},
                           label(std::string("pushed ") + d.caseName(), "state-pushed"), ui::Spacer()},
                          ui::HorizontalAlignment::leading, 16)
            .padding(24)
            .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
            .background(colors::beige6)
            .navigationBarBackButtonHidden();
    });
    // The same router supplies the stack's path and goes into the environment, so a screen that
    // takes it from there and navigates moves this very stack. The "entry details" label is the
    // root beneath the closing screen and shows when the path is empty.
    return ui::NavigationStack(router->pathBinding(), label("entry details", "flow-root"), destinations)
        .environmentObject(router)
        .accessibilityIdentifier("closure-cover");
}

// The title also makes the identifier, so "Journal" becomes "tab-Journal". Changing a title
// changes what tests look for.
ui::View tabButton(const Model& m, const char* title, int index) {
    // Worked out from the model on each build, so the highlight follows the tab however it was
    // changed, by this bar or through the TabView's binding.
    const bool selected = m->tab.value() == index;
    return ui::Button(ui::Text(title)
                          .font(graphik(15, selected ? ui::FontWeight::semibold : ui::FontWeight::regular))
                          .foreground(selected ? colors::appBlue : colors::beige3)
                          .frame({.height = 52, .maxWidth = ui::infinity}),
                      [m, index] { m->tab.set(index); })
        .accessibilityIdentifier(std::string("tab-") + title);
}

struct GalleryScreen {
    Model model;
    ui::View body() const {
        auto m = model;
        ui::DestinationRegistry destinations;
        // Without this the stack would have no view for a pushed Detail. The model is passed on
        // because DetailScreen writes the path itself.
        destinations.add<Detail>([m](const Detail& d) -> ui::View { return DetailScreen{m, d.number}; });
        // Only the Components tab has a navigation stack. The order in this list gives the tabs
        // their indices and must match the numbers passed to tabButton below.
        auto tabs = ui::TabView(ui::bind(m, &GalleryModel::tab),
                                {ui::NavigationStack(ui::bind(m, &GalleryModel::path), ComponentsScreen{m}, destinations),
                                 PromptsScreen{m}, JournalScreen{m}, PlatformScreen{m}});
        // A hand-made bar whose buttons write the same tab field the TabView is bound to; that
        // field is the only link between them.
        auto tabBar = ui::HStack({tabButton(m, "Components", 0), tabButton(m, "Prompts", 1), tabButton(m, "Journal", 2),
                                   tabButton(m, "Platform", 3)})
                          .background(colors::appWhite);
        // The overlays and presentations hang on the whole window, not on one tab, so they cover
        // the tab bar too and do not depend on which tab is showing. The toast is lifted by 64 to
        // clear the bar, whose buttons are 52 high.
        auto window =
            ui::VStack({tabs.frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity}), ui::Divider().background(colors::beige4),
                        tabBar},
                       ui::HorizontalAlignment::center, 0)
                .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
                .overlay(genericToastContent(ui::bind(m, &GalleryModel::toast), ui::Edges::bottom).padding(ui::Edges::bottom, 64),
                         ui::Alignment::bottom())
                .overlay(CustomBottomSheetView{.isShowSheet = ui::bind(m, &GalleryModel::bottomSheet),
                                               .isCloseSheet = ui::bind(m, &GalleryModel::bottomSheetClosed),
                                               .sheetHeight = 320,
                                               .content =
                                                   [] {
                                                       // The content is framed to 320, the same as
                                                       // sheetHeight above; change both together, or the
                                                       // content will no longer fill the sheet exactly.
                                                       return ui::VStack({ui::Text("Sort entries")
                                                                              .font(graphik(20, ui::FontWeight::semibold))
                                                                              .foreground(colors::beige1),
                                                                          ui::Text("Drag down or tap outside to close.")
                                                                              .font(graphik(15))
                                                                              .foreground(colors::beige3),
                                                                          ui::Spacer()},
                                                                         ui::HorizontalAlignment::leading, 12)
                                                           .padding(24)
                                                           .frame({.height = 320,
                                                                   .maxWidth = ui::infinity,
                                                                   .alignment = ui::Alignment::topLeading()});
                                                   }},
                         ui::Alignment::bottom())
                .sheet(ui::bind(m, &GalleryModel::sheet),
                       [m] {
                           // The picker writes the date to birthday through its binding. Both
                           // closures close the sheet by clearing the flag that opened it, but
                           // only the second records the choice, so "state-choice" tells the two
                           // ways out apart.
                           return ui::View(DatePickerSheetView{ui::bind(m, &GalleryModel::birthday),
                                                               [m] { m->sheet.set(false); },
                                                               [m] {
                                                                   m->choice.set("birthday");
                                                                   m->sheet.set(false);
                                                               }})
                               .accessibilityIdentifier("date-sheet");
                       })
                .fullScreenCover(ui::bind(m, &GalleryModel::cover),
                                 [] {
                                     // Nothing in the gallery sets the cover flag back to false.
                                     // The back button is given no action of its own, so closing
                                     // is left to the components and the binding.
                                     return ui::VStack({BackButtonView{"xmark", {}},
                                                        ui::Text("A full-screen cover")
                                                            .font(ui::Font::custom("Recoleta", 28, ui::FontWeight::semibold))
                                                            .foreground(colors::beige1),
                                                        ui::Spacer()},
                                                       ui::HorizontalAlignment::leading, 16)
                                         .padding(24)
                                         .frame({.maxWidth = ui::infinity,
                                                 .maxHeight = ui::infinity,
                                                 .alignment = ui::Alignment::topLeading()})
                                         .background(colors::beige6)
                                         .accessibilityIdentifier("cover");
                                 })
                .fullScreenCover<MainTabViewFullScreenCovers>(ui::bind(m->shell, &MainTabViewModel::fullScreenCover),
                                                              [m](const MainTabViewFullScreenCovers&) { return ui::View(ClosureFlow{m}); })
                .confirmationDialog("Share entry", ui::bind(m, &GalleryModel::dialog),
                                    {ui::AlertButton{"Share to community", ui::ButtonRole::none, [m] { m->choice.set("shared"); }},
                                     ui::AlertButton::cancel("Cancel", [m] { m->choice.set("not shared"); })},
                                    ui::TextContent("Others will see it without your name."), true);
        // The shell is put in the environment outside the covers, so that views presented from the
        // window can find it as well as the tabs. The alert wraps everything and therefore comes
        // out on top of the window.
        return genericAlert(window.environment<MainTabViewModelKey>(m->shell), ui::bind(m, &GalleryModel::alert));
    }
};

}  // namespace

int main() {
    // Declared first so that it is destroyed last: the host is built on it and the model keeps a
    // raw pointer to it.
    runtime::MainLoop loop;
    ui::Host host{loop};
    auto model = std::make_shared<GalleryModel>();
    model->loop = &loop;
    // Both pointers must be set before setRoot, because the screens' bodies and actions use the
    // loop and the shell without checking for null.
    model->shell = MainTabViewModel::create(nullptr);
    host.setRoot(GalleryScreen{model});
    // Started once the root is in place, so the first page to connect already has a gallery to
    // show.
    auto browser = ui::BrowserHost::start(host);
    // std::endl flushes, and that matters here: output to a pipe is usually held in a buffer, so a
    // test waiting for the address could otherwise wait until the program ended.
    std::cout << "URL " << browser->url() << std::endl;

    // Blocks here and runs the loop, which is where posted work such as the end of the loading
    // view is done. 300 seconds is the five-minute limit.
    runUntilStdinCloses(loop, 300s);
    // Stopped while the host and the loop still exist, before the locals are destroyed on return.
    browser->stop();
    return 0;
}
