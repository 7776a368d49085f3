/*
 * Builds the tagging screens on top of the entry model, which stays the one store of the chosen
 * words. Bindings read tags out of the model through entryEmotionTags and entryTopicTags, and
 * write edits back as joined text through the matching setters. The loading look takes a separate
 * path: LoadingDebounce subscribes to the model's analysis flag when the view appears, delays each
 * value on the main loop, and then sets the view's state until the view disappears.
 */
#include "Tovrenna/recording/EmotionsTaggingView.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/recording/EmotionsAndTopicsType.h"
#include "Tovrenna/recording/RecordRouter.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/recording/TagViews.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/observe/Cancellable.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

#include <algorithm>

namespace tovrenna {

namespace ui = platform::ui;
namespace observe = platform::observe;

namespace {

// The separator goes in only once `out` has text, so one tag gives "Joy" and two give "Joy, Hope".
std::string joined(const std::vector<EmotionsTag>& tags) {
    std::string out;
    for (const auto& t : tags) out += (out.empty() ? "" : ", ") + t.emotionsOrTopic;
    return out;
}

// Follows the entry model's analysis flag and lets each value through once it has stood for the
// interval, as the loading look of the tagging block.
class LoadingDebounce {
public:
    void start(platform::runtime::MainLoop& loop, const std::shared_ptr<NewEntryModel>& model, double seconds,
               ui::StateRef<bool> isLoading) {
        // A repeated start keeps the running subscription, along with the interval, model and
        // state it was given first; new ones take effect only after stop.
        if (subscription_.isActive()) return;
        // Set before subscribing, because the callback posts through it and the current value is
        // delivered first.
        loop_ = &loop;
        const auto interval = std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds));
        // The callback holds a bare `this`, so the subscription must not outlive this object; it
        // is a member for that reason.
        subscription_ = model->isGettingEmotionsData.subscribe(
            [this, interval, isLoading](const bool& value) {
                // Each new value replaces the one still waiting. With 0.8 s, a false at 0 s
                // followed by a true at 0.5 s never shows the false; the true is applied at 1.3 s.
                timer_.cancel();
                timer_ = loop_->postAfter(interval, [isLoading, value] {
                    // Skips the write when nothing changes, sparing the view a needless update.
                    if (isLoading.value() != value) isLoading.set(value);
                });
            },
            observe::Deliver::currentValueFirst);
    }
    void stop() {
        timer_.cancel();
        // Replacing the subscription with an empty one also lets a later start pass its isActive
        // check, so the view can appear again.
        subscription_ = {};
    }
    ~LoadingDebounce() { timer_.cancel(); }

private:
    // Not owned; the loop has to outlive the subscription.
    platform::runtime::MainLoop* loop_ = nullptr;
    observe::Cancellable subscription_;
    platform::runtime::TimerHandle timer_;
};

}  // namespace

std::vector<EmotionsTag> entryEmotionTags(const NewEntryModel& model, const std::map<std::string, std::string>& allEmotions) {
    return makeEmotionsTags(model.emotionsList(), allEmotions);
}

void setEntryEmotionTags(NewEntryModel& model, const std::vector<EmotionsTag>& tags) {
    model.journalEntry.modify([&](JournalEntry& e) { e.emotions = joined(tags); });
}

std::vector<EmotionsTag> entryTopicTags(const NewEntryModel& model) {
    const auto& topics = allDefaultTopics();
    std::vector<std::string> kept;
    // Keeps the order of the entry's own list, not that of the built-in words, and keeps a word
    // that occurs twice.
    for (const auto& word : model.placesList())
        if (std::find(topics.begin(), topics.end(), word) != topics.end()) kept.push_back(word);
    return makeEmotionsTags(kept, AppStore::allTopics());
}

// Replaces the whole `places` text with the given tags; an empty list leaves it empty.
void setEntryTopicTags(NewEntryModel& model, const std::vector<EmotionsTag>& tags) {
    model.journalEntry.modify([&](JournalEntry& e) { e.places = joined(tags); });
}

ui::View TopicsAndEmotionsView::body() const {
    auto store = ui::environmentObjectIfPresent<AppStore>();
    auto services = ui::environmentObject<RecordingServices>();
    // Starts as loading, so the tags are not shown as settled before the first delayed value
    // arrives. When no analysis is running, that first value is false and ends the loading look
    // after the interval.
    auto isLoading = ui::state<bool>(true);
    auto debounce = ui::stateObject<LoadingDebounce>([] { return std::make_shared<LoadingDebounce>(); });
    // Without a store the map is empty: emotion words still appear, only without emojis.
    const std::map<std::string, std::string> allEmotions =
        store ? store->allEmotions.value() : std::map<std::string, std::string>{};

    auto model = newEntryModel;
    // The getter reads the model at each call but uses the emoji map copied when this body ran.
    // Capturing the shared pointer keeps the model alive as long as the binding.
    ui::Binding<std::vector<EmotionsTag>> emotions([model, allEmotions] { return entryEmotionTags(*model, allEmotions); },
                                                   [model](std::vector<EmotionsTag> tags) { setEntryEmotionTags(*model, tags); });
    ui::Binding<std::vector<EmotionsTag>> topics([model] { return entryTopicTags(*model); },
                                                 [model](std::vector<EmotionsTag> tags) { setEntryTopicTags(*model, tags); });
    // All three conditions are needed for the longer wait; a transcript that already has text gets
    // 0.8 s.
    const double interval =
        isFromEmotionTagging && model->transcriptionText().empty() && model->isGettingTranscription.value() ? 2 : 0.8;

    ui::View content =
        isShowScrollContainer
            ? ui::View(TopicAndEmotionContainerViewWithScrollView{isLoading.value(), false, emotions, topics})
            : ui::VStack({ui::View(TopicAndEmotionContainerView{"Emotions", "Add emotions", isLoading.value(), true, emotions}),
                          ui::View(TopicAndEmotionContainerView{"Topics", "Add topics", isLoading.value(), false, topics})},
                         ui::HorizontalAlignment::center, isFromEmotionTagging ? 0 : 6);
    // A plain pointer that the appear handler keeps, so the loop must still exist when the view
    // appears.
    platform::runtime::MainLoop* loop = &services->loop();
    return ui::ZStack({content})
        .onAppear([debounce, loop, model, interval, isLoading] { debounce->start(*loop, model, interval, isLoading); })
        .onDisappear([debounce] { debounce->stop(); });
}

ui::View EmotionsTaggingHeaderView::body() const {
    return ui::VStack({ui::Text("Next steps").font(graphik(36, ui::FontWeight::medium)),
                       ui::Text("Emotion and Topic Analysis").font(graphik(17))},
                      ui::HorizontalAlignment::center, 10)
        .foreground(colors::beige1);
}

ui::View EmotionsTaggingView::body() const {
    auto router = ui::environmentObject<RecordRouter>();
    const ui::EdgeInsets safeArea = customSafeAreaInsets();
    ui::View column =
        ui::VStack({ui::View(EmotionsTaggingHeaderView{}), ui::Spacer(),
                    // The boxes' spacing is reckoned from the height the block is given.
                    ui::View(TopicsAndEmotionsView{true, true, newEntryModel}).frame({.height = ui::device().screen.height * 0.62}),
                    ui::Spacer(),
                    ui::Button("Next", [router] { router->navigate(RecordDestination::entryDetailView()); })
                        .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64,
                                                    .isShowInfinityWidth = true})
                        .accessibilityIdentifier("taggingNext")},
                   ui::HorizontalAlignment::center, 0)
            .padding(ui::Edges::horizontal, 32);
    // Each call wraps the result of the one before, so the column ends up with both its top and
    // bottom padding.
    column = safeAreaAdaptivePadding(column, safeArea, ui::Edges::top, 15, 20);
    column = safeAreaAdaptivePadding(column, safeArea, ui::Edges::bottom, 0, 32);
    return ui::GeometryReader([column](const ui::GeometryProxy&) { return column; })
        .navigationBarBackButtonHidden(true)
        .background(ui::ColorView(colors::beige6).ignoresSafeArea());
}

}  // namespace tovrenna
