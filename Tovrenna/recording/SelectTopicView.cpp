/*
 * Builds the prompt picker that starts a recording and the table of screens its router can reach.
 * The current group index selects up to four prompts, and each becomes a toggle whose setter runs
 * one shared pick action. That action writes the prompt into the model's journal entry and then
 * navigates, so the model carries the choice between screens and the router carries only the
 * destination. "Skip" takes the same path with an empty string. "More questions" changes the group
 * index and leaves the entry alone.
 */
#include "Tovrenna/recording/SelectTopicView.h"

#include "Tovrenna/journal/EntryDetailsView.h"
#include "Tovrenna/recording/RecordRouter.h"
#include "Tovrenna/model/Dispatch.h"
#include "Tovrenna/recording/EmotionsTaggingView.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/BackButtonView.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "Tovrenna/ui/ToggleButtonStyle.h"

namespace tovrenna {

namespace ui = platform::ui;

// Built once and returned by reference, so iterators into the array stay valid after the call. The
// groups also hold bare pointers to these string literals.
const std::array<const char*, 9>& journalingPrompts() {
    static const std::array<const char*, 9> prompts{
        "How do you feel today?",        "What are you grateful for?",     "How was your day?",
        "What’s on your mind?",          "What went well today?",          "Your top of mind issues?",
        "The biggest source of stress?", "Relationships you’ve outgrown?", "Celebrated a recent win?",
    };
    return prompts;
}

std::vector<std::vector<const char*>> journalingPromptGroups() {
    std::vector<std::vector<const char*>> groups;
    const auto& prompts = journalingPrompts();
    // i takes the values 0, 4 and 8. For the last one, min(9, 12) stops the range at 9, so the
    // third group holds a single prompt and no iterator passes the end.
    for (std::size_t i = 0; i < prompts.size(); i += 4)
        groups.emplace_back(prompts.begin() + static_cast<std::ptrdiff_t>(i),
                            prompts.begin() + static_cast<std::ptrdiff_t>(std::min(prompts.size(), i + 4)));
    return groups;
}

// Takes the number of groups from the actual split, so a longer prompt list needs no change here.
int nextPromptGroup(int index) {
    const int n = static_cast<int>(journalingPromptGroups().size());
    // With three groups, 0 gives 1 and 1 gives 2, while 2, anything larger and negative values
    // give 0.
    return index + 1 >= n || index < 0 ? 0 : index + 1;
}

ui::View SelectTopicHeaderView::body() const {
    return ui::VStack({ui::HStack({ui::View(BackButtonView{"xmark", {}}), ui::Spacer(),
                                   ui::Button(ui::Text("Skip").font(graphik(17, ui::FontWeight::semibold)).foreground(colors::appBlue),
                                              skipButtonTapped)
                                       .accessibilityIdentifier("skip")},
                                  ui::VerticalAlignment::center, 0),
                       ui::Text("Select topic").font(graphik(36, ui::FontWeight::medium)).foreground(colors::beige1)},
                      ui::HorizontalAlignment::center, 10);
}

namespace detail {

// Kept out of the SelectTopicView template, which only looks up the router and creates the two
// state cells. Both cells are captured by the callbacks below, which change them after this
// function has returned.
ui::View selectTopicBody(const std::shared_ptr<RecordScreenRouter>& router, const std::shared_ptr<NewEntryModel>& entryViewModel,
                         ui::StateRef<int> currentIndex, ui::StateRef<bool> isAppeared) {
    auto services = ui::environmentObject<RecordingServices>();
    const auto groups = journalingPromptGroups();
    // An index outside the groups falls back to 0, because the subscript in the loop below does no
    // bounds check.
    const int index = currentIndex.value() >= 0 && currentIndex.value() < static_cast<int>(groups.size()) ? currentIndex.value() : 0;
    // Empty optional means no choice has been made yet. A skipped entry holds an empty string
    // instead, which equals none of the prompts, so no toggle shows as on in either case.
    const std::optional<std::string> chosen = entryViewModel->journalEntry.value().questionPrompt;
    // Copies the entry, changes the prompt and sets the whole entry back, since the model holds it
    // as one observable value. The set comes before the navigation so that the record screen finds
    // the prompt already stored.
    auto pick = [router, entryViewModel](std::string prompt) {
        JournalEntry e = entryViewModel->journalEntry.value();
        e.questionPrompt = std::move(prompt);
        entryViewModel->journalEntry.set(std::move(e));
        router->navigate(RecordDestination::recordView());
    };

    std::vector<ui::View> toggles;
    for (const char* prompt : groups[static_cast<std::size_t>(index)]) {
        const bool on = chosen && *chosen == prompt;
        // The setter ignores the new toggle value. Tapping the prompt that is already chosen
        // therefore stores it again and moves on to the record screen, rather than clearing the
        // choice.
        ui::Binding<bool> isOn([on] { return on; }, [pick, prompt](bool) { pick(prompt); });
        ui::View toggle = ui::Toggle(prompt, isOn)
                              .toggleStyle(ToggleButtonStyle{.height = 64, .cornerRadius = 16})
                              .transition(ui::Transition::moveBottom);
        // Animations are attached only once isAppeared is true, so the first group is put up
        // without them and later group changes get them.
        if (isAppeared.value()) toggle = toggle.animation(ui::Animation::standard().delayed(0.1));
        // Prompt texts are all different, so each one can serve as the id of its toggle.
        toggles.push_back(toggle.id(std::string(prompt)));
    }
    ui::View group = ui::VStack(std::move(toggles), ui::HorizontalAlignment::center, 16);
    if (isAppeared.value()) group = group.animation(ui::Animation::spring());

    ui::View content =
        ui::VStack({ui::View(SelectTopicHeaderView{[pick] { pick(""); }}), ui::Spacer(), group, ui::Spacer(),
                    ui::Button(ui::Text("More questions").font(graphik(15, ui::FontWeight::semibold)).foreground(colors::appBlue),
                               [currentIndex] { currentIndex.set(nextPromptGroup(currentIndex.value())); })
                        .accessibilityIdentifier("moreQuestions")},
                   ui::HorizontalAlignment::center, 20)
            .padding(ui::Edges::horizontal, 32);
    ui::View scroll = ui::ScrollView(content).trait("scrollBounce", "basedOnSize");
    scroll = safeAreaAdaptivePadding(scroll, customSafeAreaInsets(), ui::Edges::top, 0, 20);
    scroll = safeAreaAdaptivePadding(scroll, customSafeAreaInsets(), ui::Edges::bottom, 0, 32);
    // The services object is looked up only for its main loop, which the delayed callback below
    // needs.
    platform::runtime::MainLoop* loop = &services->loop();
    return ui::GeometryReader([scroll](const ui::GeometryProxy&) { return scroll; })
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .navigationBarBackButtonHidden(true)
        .onAppear([isAppeared, loop] { dispatchOnMainAfter(*loop, 0.3, [isAppeared] { isAppeared.set(true); }); });
}

}  // namespace detail

// The builder captures both shared pointers, so a registry, and any copy of it, keeps the router
// and the model alive.
ui::DestinationRegistry selectTopicDestinations(const std::shared_ptr<RecordScreenRouter>& router,
                                                const std::shared_ptr<NewEntryModel>& entryViewModel) {
    ui::DestinationRegistry registry;
    // Cases follow the order of the alternatives in RecordDestination's variant. Reordering them
    // there would silently swap screens here, and a new alternative would land on the tagging step
    // through the default branch.
    registry.add<RecordDestination>([router, entryViewModel](const RecordDestination& d) -> ui::View {
        switch (d.value.index()) {
            case 0: return ui::View(EntryDetailsView<RecordRouter>{entryViewModel});
            case 1: return ui::View(RecordView{entryViewModel, router});
            default: return ui::View(EmotionsTaggingView{entryViewModel});
        }
    });
    // Entry-details destinations are pushed on this same stack, for example by the "Tell me more"
    // prompt, so their screens have to be registered here too.
    registry.merge(entryDetailDestinations<RecordRouter>(entryViewModel));
    return registry;
}

}  // namespace tovrenna
