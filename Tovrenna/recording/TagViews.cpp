/*
 * Turns a bound list of tags into chips and into the rows of a searchable picker. A tag box shows
 * the chips and presents the picker as a sheet over the same binding, so a change made in either
 * place is read back by both. The section builder is a plain function of the search text, the
 * current selection and the emotion map, and the picker calls it anew each time its body is built.
 * A tag's word is its identity throughout: it decides what counts as chosen, what a removal drops
 * and which id a row or chip gets.
 */
#include "Tovrenna/recording/TagViews.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/FlowLayOut.h"
#include "Tovrenna/ui/SearchBar.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

#include <algorithm>
#include <cctype>

namespace tovrenna {

namespace ui = platform::ui;

namespace {

// The order here is the order in which the sections appear. The lists are function statics, so the
// returned reference stays valid after the call.
const std::vector<EmotionsAndTopicsType>& wordSections(bool isEmotions) {
    static const std::vector<EmotionsAndTopicsType> emotions{EmotionsAndTopicsType::Positive, EmotionsAndTopicsType::Negative,
                                                             EmotionsAndTopicsType::NegativeAndForceful};
    static const std::vector<EmotionsAndTopicsType> topics{EmotionsAndTopicsType::Who, EmotionsAndTopicsType::Where,
                                                           EmotionsAndTopicsType::What};
    return isEmotions ? emotions : topics;
}

// std::tolower is undefined for negative values other than EOF, and a plain char may be negative
// for bytes outside ASCII, hence the cast to unsigned char first.
char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Whether `text` holds `part`, ignoring the case of ASCII letters (the built-in words are ASCII).
bool containsIgnoringCase(const std::string& text, const std::string& part) {
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                          [](char a, char b) { return folded(a) == folded(b); });
    // For an empty part std::search returns text.begin(), which equals text.end() when the text is
    // empty as well. The second test makes an empty part match in that case too.
    return it != text.end() || part.empty();
}

// Compares the word alone and with exact case, unlike the search. Two tags that differ only in
// image or emoji count as the same choice.
bool isChosen(const std::vector<EmotionsTag>& chosen, const std::string& word) {
    return std::any_of(chosen.begin(), chosen.end(), [&](const EmotionsTag& t) { return t.emotionsOrTopic == word; });
}

// The emoji of a chip or row, drawn as text in the picture's place.
ui::View emojiPicture(const EmotionsTag& tag) {
    // Both fields must be set for anything to be drawn. The image only decides whether there is a
    // picture, and the emoji supplies what is shown.
    if (!tag.image || !tag.emoji) return ui::View();
    return ui::Text(ui::Verbatim{*tag.emoji}).font(ui::Font::system(22)).lineLimit(1).frame(28, 28);
}

}  // namespace

// Leaves the input untouched and keeps the order of the remaining tags. A word that isn't in the
// list gives back an equal copy.
std::vector<EmotionsTag> removingTag(const std::vector<EmotionsTag>& items, const std::string& word) {
    std::vector<EmotionsTag> out;
    for (const auto& t : items)
        if (t.emotionsOrTopic != word) out.push_back(t);
    return out;
}

// Without a search the result has three sections, or four when something is selected. With a
// search it has exactly one.
std::vector<std::shared_ptr<EmotionsAndTopicsSectionViewModel>> emotionsAndTopicsSections(
    const std::string& searchString, const std::vector<EmotionsTag>& selectedItems, bool isEmotions,
    const std::map<std::string, std::string>& allEmotions) {
    std::vector<std::shared_ptr<EmotionsAndTopicsSectionViewModel>> sections;
    // Any non-empty text counts as a search, even a single space, because nothing is trimmed.
    if (!searchString.empty()) {
        std::vector<EmotionsTag> found;
        // Chosen words are not filtered out here, so a search can still find them, and their rows
        // then offer removal instead of adding.
        for (auto type : wordSections(isEmotions))
            for (auto& tag : defaultTags(type, allEmotions))
                if (containsIgnoringCase(tag.emotionsOrTopic, searchString)) found.push_back(std::move(tag));
        // Pushed even when nothing matched, so the picker then shows the section's heading with no
        // rows under it.
        sections.push_back(EmotionsAndTopicsSectionViewModel::create(EmotionsAndTopicsType::SearchResult, std::move(found)));
        return sections;
    }
    // Takes the selection as it stands, so a chosen word that isn't among the built-in ones still
    // gets a row here and can be removed.
    if (!selectedItems.empty())
        sections.push_back(EmotionsAndTopicsSectionViewModel::create(EmotionsAndTopicsType::Selected, selectedItems));
    for (auto type : wordSections(isEmotions)) {
        std::vector<EmotionsTag> rest;
        // Chosen words already have a row in the "Selected" section. Leaving them out here keeps a
        // built-in word from appearing in both places.
        for (auto& tag : defaultTags(type, allEmotions))
            if (!isChosen(selectedItems, tag.emotionsOrTopic)) rest.push_back(std::move(tag));
        // A section whose words are all chosen is still pushed, so its heading keeps its place in
        // the list.
        sections.push_back(EmotionsAndTopicsSectionViewModel::create(type, std::move(rest)));
    }
    return sections;
}

// The custom button style returns the label unchanged, so the button looks like the plain blue
// circle with its plus sign.
ui::View TopicAndEmotionAddButtonView::body() const {
    return ui::Button(ui::ZStack({ui::Circle().fill(colors::appBlue).frame(26, 26),
                                  ui::Image(ui::Symbol{"plus"})
                                      .font(ui::Font::system(18, ui::FontWeight::medium))
                                      .foreground(colors::appWhite)}),
                      addItem)
        .buttonStyle([](const ui::ButtonConfiguration& c) { return c.label; })
        .accessibilityIdentifier(identifier);
}

ui::View TopicAndEmotionRemoveButtonView::body() const {
    return ui::Button(ui::Image(ui::Symbol{"xmark"}).font(ui::Font::system(18)).foreground(colors::beige2), removeItem)
        .accessibilityIdentifier(identifier);
}

// Decides for each row whether it adds or removes by looking the word up in the selection, not by
// the section's type. The same view therefore serves the "Selected", word and search sections.
ui::View SelectionEmotionAndTopicComponentView::body() const {
    // One snapshot settles which control each row gets. The button actions don't use it: they read
    // the binding again when tapped, so changes made in the meantime are kept.
    const auto chosen = selectedItems.value();
    std::vector<ui::View> rows;
    for (const EmotionsTag& tag : viewModel->items.value()) {
        const std::string word = tag.emotionsOrTopic;
        ui::View control = isChosen(chosen, word)
                               ? ui::View(TopicAndEmotionRemoveButtonView{[items = selectedItems, word] {
                                     // Captures the binding and the word by value, because the
                                     // action runs after this body has returned and its loop
                                     // variables are gone.
                                     items.set(removingTag(items.value(), word));
                                 }, "remove " + word})
                               : ui::View(TopicAndEmotionAddButtonView{[items = selectedItems, tag] {
                                     // Appends the whole tag, with its image and emoji, so the
                                     // chip can draw the same picture as the row. A new choice
                                     // goes to the end, which makes the selection run in the order
                                     // of picking.
                                     auto list = items.value();
                                     list.push_back(tag);
                                     items.set(std::move(list));
                                 }, "add " + word});
        rows.push_back(ui::HStack({emojiPicture(tag),
                                   ui::Text(ui::Verbatim{word}).font(graphik(17, ui::FontWeight::medium)).foreground(colors::beige1).lineLimit(1),
                                   ui::Spacer(), control},
                                  ui::VerticalAlignment::center, 7)
                           .accessibilityIdentifier("tagRow")
                           .id(word));
    }
    return ui::VStack({ui::HStack({ui::Text(ui::Verbatim{std::string(rawValue(viewModel->type))})
                                       .font(graphik(15, ui::FontWeight::semibold))
                                       .foreground(colors::beige1),
                                   ui::Spacer()}),
                       ui::VStack(std::move(rows), ui::HorizontalAlignment::center, 24),
                       ui::Rectangle().fill(colors::beige4).frame({.height = 1, .maxWidth = ui::infinity})},
                      ui::HorizontalAlignment::center, 20);
}

ui::View SelectEmotionsAndTopicsView::body() const {
    // The field searchString is only the starting value. What the user types goes through the
    // binding into this state, and the sections below are computed from its current value.
    auto search = ui::state<std::string>(searchString);
    // The store is optional here: without one the picker still works, with an empty emotion map
    // passed on to defaultTags.
    auto store = ui::environmentObjectIfPresent<AppStore>();
    const std::map<std::string, std::string> emotions = store ? store->allEmotions.value() : std::map<std::string, std::string>{};
    std::vector<ui::View> sections;
    // Within one list each section type occurs at most once, so its raw value is unique enough to
    // be the section's id.
    for (auto& section : emotionsAndTopicsSections(search.value(), selectedItems.value(), isEmotions, emotions))
        sections.push_back(ui::View(SelectionEmotionAndTopicComponentView{section, selectedItems})
                               .id(std::string(rawValue(section->type))));
    return ui::VStack({ui::Capsule().fill(colors::beige3).frame(48, 4).frame({.height = 38}),
                       ui::View(SearchBar{search.binding()}).padding(ui::Edges::horizontal, 22),
                       ui::ScrollView(ui::VStack(std::move(sections), ui::HorizontalAlignment::center, 25)
                                          .padding(ui::Edges::vertical, 20)
                                          .padding(ui::Edges::horizontal, 22))},
                      ui::HorizontalAlignment::center, 0)
        .background(ui::ColorView(colors::beige6).ignoresSafeArea());
}

// The remove button's identifier starts with "chip ", while the picker's rows use "remove ". This
// tells the two buttons apart when the same word is shown in a tag box and in the picker.
ui::View TopicAndEmotionSelectionContainerCellView::body() const {
    return ui::HStack({emojiPicture(emotion),
                       ui::Text(ui::Verbatim{emotion.emotionsOrTopic})
                           .font(graphik(16, ui::FontWeight::semibold))
                           .foreground(colors::beige1)
                           .lineLimit(1),
                       ui::View(TopicAndEmotionRemoveButtonView{removeItem, "chip " + emotion.emotionsOrTopic})},
                      ui::VerticalAlignment::center, 6)
        .padding(10)
        .background(ui::Capsule().fill(colors::appWhite))
        .frame({.maxWidth = 320})
        .clipShape(ui::Shape::capsule())
        .accessibilityIdentifier("tagChip");
}

// Each chip's action reads the list again at the time of the tap, so removing one chip after
// another never restores an earlier state of the list.
ui::View TopicAndEmotionTagListView::body() const {
    std::vector<ui::View> chips;
    for (const EmotionsTag& tag : selectedTag.value()) {
        const std::string word = tag.emotionsOrTopic;
        chips.push_back(ui::View(TopicAndEmotionSelectionContainerCellView{
                                     tag, [list = selectedTag, word] { list.set(removingTag(list.value(), word)); }})
                            .id(word));
    }
    return ui::VStack({FlowLayOut{.alignment = ui::Alignment::leading(), .spacing = std::nullopt}(std::move(chips))});
}

// Suggests wrapped chips with rows of three, two and one placeholders. The spacer at the end
// pushes them to the top.
ui::View TopicAndEmotionSelectionContianerSkeletonView::body() const {
    // Blank text gives each placeholder its width, since the shimmer has no content of its own to
    // size it.
    auto placeholder = [] {
        return ui::Text(ui::Verbatim{"            "}).lineLimit(1).shimmering(true).transition(ui::Transition::opacity);
    };
    return ui::VStack({ui::HStack({placeholder(), placeholder(), placeholder()}).frame({.height = kTagPlaceHolderHeight}),
                       ui::HStack({placeholder(), placeholder()}).frame({.height = kTagPlaceHolderHeight}),
                       placeholder(), ui::Spacer()},
                      ui::HorizontalAlignment::leading, 10)
        .accessibilityIdentifier("tagSkeleton");
}

// Shows one of three contents: the skeleton while loading, the add prompt for an empty selection,
// or the chips. The title doubles as accessibility identifier, so the title "Emotions" gives "add
// Emotions" for its plus button.
ui::View TopicAndEmotionContainerView::body() const {
    auto isPresented = ui::state<bool>(false);
    std::vector<ui::View> titleRow{ui::Text(ui::LocalizedKey{title}).font(graphik(17, ui::FontWeight::semibold)).foreground(colors::beige1),
                                   ui::Spacer()};
    if (isLoading) titleRow.push_back(ui::ProgressView().foreground(ui::Color::secondary()));
    ui::View content;
    // While loading neither the chips nor the plus button exist, so the box offers no way to
    // change the list or open the picker.
    if (isLoading) {
        content = ui::View(TopicAndEmotionSelectionContianerSkeletonView{35});
    } else {
        ui::View shown = selectedItems.value().empty()
                             ? ui::Text(ui::LocalizedKey{addTitle}).font(graphik(17, ui::FontWeight::semibold)).foreground(colors::appBlue)
                             : ui::View(TopicAndEmotionTagListView{selectedItems});
        content = ui::HStack({shown, ui::Spacer(), ui::View(TopicAndEmotionAddButtonView{[isPresented] { isPresented.set(true); }, "add " + title})},
                             ui::VerticalAlignment::top);
    }
    // Copied into locals so that the sheet's builder, which runs later, owns its flag and binding
    // and doesn't depend on this view struct.
    const bool emotions = isEmotions;
    auto items = selectedItems;
    return ui::VStack({ui::VStack({ui::HStack(std::move(titleRow)).background(ui::ColorView(colors::beige6).ignoresSafeArea()),
                                   ui::Divider()},
                                  ui::HorizontalAlignment::center, 12),
                       content},
                      ui::HorizontalAlignment::center, 10)
        .accessibilityIdentifier(title)
        .sheet(isPresented.binding(), [items, emotions] {
            return ui::View(SelectEmotionsAndTopicsView{"", items, emotions});
        });
}

ui::View TopicAndEmotionContainerViewWithScrollView::body() const {
    // With these locals the [=] below captures plain copies. Naming the fields inside the lambda
    // would capture the this pointer instead, and the builder can run after this struct is gone.
    auto emotions = emotionsTag;
    auto topics = topicsTag;
    const bool loading = isLoading;
    const bool topicBoxEmotions = isEmotions;
    return ui::GeometryReader([=](const ui::GeometryProxy& proxy) {
        // The gaps scale with the height on offer. At 800 they are 81.6 above the emotion box,
        // 202.4 between the boxes and 81.6 below the topic box, and the 80 at the very bottom
        // stays fixed.
        const double h = proxy.size.height;
        return ui::ScrollView(
                   ui::VStack({ui::VStack({ui::Spacer().frame({.height = 0.102 * h}),
                                           ui::View(TopicAndEmotionContainerView{"Emotions", "Add emotions", loading, true, emotions}),
                                           ui::Spacer().frame({.height = 0.253 * h}),
                                           ui::View(TopicAndEmotionContainerView{"Topics", "Add topics", loading, topicBoxEmotions, topics}),
                                           ui::Spacer().frame({.height = 0.102 * h})},
                                          ui::HorizontalAlignment::center, 7),
                               ui::Spacer().frame({.height = 80})}),
                   ui::Axis::vertical, false)
            .trait("scrollBounce", "basedOnSize");
    });
}

}  // namespace tovrenna
