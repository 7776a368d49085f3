/*
 * Describes the header, the text editor and the foot buttons of an opened entry as views rebuilt
 * from the model. Typed text goes through bindings straight into the model's setters, while the
 * buttons only call the functions they were given. Focus and the measured field sizes live in view
 * state, so they outlast a single body call. The transcript's measured height in turn decides how
 * many placeholder rows the next pass draws.
 */
#include "Tovrenna/journal/EntryDetailsEditing.h"

#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/observe/Cancellable.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

#include <cmath>
#include <random>

namespace tovrenna {

namespace ui = platform::ui;

namespace {

// A field that keeps itself in sight: it carries "textField" and, whenever the page reports a
// new height after the first, asks the nearest scroll view to show "textField".
ui::View keptInSight(ui::View field, ui::StateRef<ui::Size> size) {
    // The size state starts at zero, so the first measurement (0 to 142) only fills it in and does
    // not scroll. A later change in either direction does, such as 142 to 166 when a line is
    // added.
    return field.accessibilityIdentifier("textField")
        .readSize(size.binding())
        .onChange(size.value().height, [](const double& before, const double& after) {
            if (before > 0 && before != after) ui::Application::shared().scrollTo("textField");
        });
}

// The generator is seeded on the first call and then shared by later ones, so the bars of one
// placeholder get different widths. A screen 390 points wide gives widths from 130 up to 390. The
// shared generator has no lock, which suits calls from the main loop only.
double randomBarWidth(double screenWidth) {
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_real_distribution<double> width(screenWidth / 3, screenWidth);
    return width(generator);
}

// Stands in for a transcript still being produced: "appWhite" over the field, bars in the
// first four of its rows. Rebuilt whenever the transcript changes.
ui::View transcriptPlaceholder(double fieldHeight, const std::string& transcript) {
    const double screenWidth = ui::device().screen.width;
    std::vector<ui::View> rows;
    // A field of 142 points gives five rows: four bars and one empty row of the same height. They
    // take 5 × 14 points plus 4 gaps of 10, or 110 in all, so they stay within the field.
    const int count = EntryDetailsTitleAndTranscriptionView::placeholderRowCount(fieldHeight);
    for (int i = 0; i < count; ++i) {
        if (i < 4)
            rows.push_back(ui::HStack({ui::Text(ui::Verbatim{""})
                                           .frame({.width = randomBarWidth(screenWidth), .height = 14})
                                           .shimmering(),
                                       ui::Spacer()}));
        else
            rows.push_back(ui::EmptyView().frame({.height = 14}));
    }
    return ui::VStack(std::move(rows), ui::HorizontalAlignment::leading, 10)
        .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity, .alignment = ui::Alignment::topLeading()})
        .background(colors::appWhite)
        .accessibilityIdentifier("transcriptPlaceholder")
        .id(transcript);
}

}  // namespace

ui::View EntryDetailsHeaderView::body() const {
    return ui::HStack({ui::Button(ui::Text("Cancel").font(graphik(17, ui::FontWeight::medium)).foreground(colors::beige2),
                                  cancelButtonAction)
                           .accessibilityIdentifier("entryDetails.cancel"),
                       ui::Spacer(),
                       ui::Button(ui::Text("Save").font(graphik(17, ui::FontWeight::semibold)).foreground(colors::appBlue),
                                  saveButtonAction)
                           .accessibilityIdentifier("entryDetails.save")},
                      ui::VerticalAlignment::center);
}

// A row is 14 points high with a gap of 10, which makes the 24 of the division; changing either in
// the placeholder means changing it here. The negated comparison turns NaN away along with zero
// and negative heights, and infinity must be caught before the cast because it has no int value.
// 142 / 24 is 5.9, so 5 rows; a height of 20 gives 0.
int EntryDetailsTitleAndTranscriptionView::placeholderRowCount(double height) {
    if (!(height > 0) || !std::isfinite(height)) return 0;
    return static_cast<int>(std::floor(height / 24));
}

ui::View EntryDetailsTitleAndTranscriptionView::body() const {
    auto focusState = ui::state<bool>(false);
    auto titleSize = ui::state<ui::Size>(ui::Size{});
    auto transcriptSize = ui::state<ui::Size>(ui::Size{});
    // Each true the model publishes gives the transcript the keyboard; a false leaves it be.
    auto focusRequests = ui::stateObject<platform::observe::Cancellable>([&] {
        // The view's state holds the subscription, so it outlasts this body call. The callback
        // captures the state reference by value because it runs long after the locals here are
        // gone.
        return std::make_shared<platform::observe::Cancellable>(model->isFocusedOnTextField.subscribe([focusState](bool focus) {
            if (focus) focusState.set(true);
        }));
    });
    (void)focusRequests;

    // The bindings are used after this value view may have been dropped, so they share ownership
    // of the model instead of capturing this.
    auto m = model;
    ui::Binding<std::string> title([m] { return m->tagText(); }, [m](std::string text) { m->setTagText(std::move(text)); });
    ui::Binding<std::string> transcript([m] { return m->transcriptionText(); },
                                        [m](std::string text) { m->setTranscriptionText(std::move(text)); });

    // Each field has its own size state; with a shared one, the height of one field would be
    // compared with that of the other and cause needless scrolling.
    ui::View titleField = keptInSight(ui::TextField("Add title", title)
                                          .font(graphik(20, ui::FontWeight::medium))
                                          .foreground(colors::beige1)
                                          .frame({.minHeight = 38, .alignment = ui::Alignment::leading()})
                                          .accessibilityIdentifier("entryDetails.title"),
                                      titleSize);
    ui::View transcriptField = ui::TextEditor("Today, I felt…", transcript)
                                   .font(graphik(17))
                                   .foreground(colors::beige1)
                                   .focused(focusState.binding())
                                   .frame({.minHeight = transcriptMinHeight, .alignment = ui::Alignment::topLeading()});
    // On the first pass the measured height is still 0, so the minimum of 142 stands in and gives
    // five rows. Once the field measures 240, the same line gives ten, of which four have bars.
    if (model->isGettingTranscription.value()) {
        const double height = std::max(transcriptSize.value().height, transcriptMinHeight);
        transcriptField = transcriptField.overlay(transcriptPlaceholder(height, model->transcriptionText()),
                                                  ui::Alignment::top());
    }
    // The size reader goes on after the overlay, so it wraps the field in the same way whether or
    // not a transcript is still being produced.
    transcriptField = keptInSight(transcriptField.accessibilityIdentifier("entryDetails.transcript"), transcriptSize);

    std::vector<ui::View> editor;
    // The focus state is bound to the transcript alone, so "Edit" stays visible while the title is
    // being typed in. Tapping it sets that state, and the next pass leaves the button out.
    if (!focusState.value())
        editor.push_back(ui::HStack({ui::Spacer(), ui::Button(ui::Text("Edit")
                                                                  .font(graphik(15, ui::FontWeight::semibold))
                                                                  .foreground(colors::appBlue),
                                                              [focusState] { focusState.set(true); })
                                                       .accessibilityIdentifier("entryDetails.edit")}));
    editor.push_back(ui::VStack({titleField, transcriptField}, ui::HorizontalAlignment::center, 14));

    std::vector<ui::View> column;
    // Only a recorded entry gets the one-point rule above the editor; a note starts with the
    // editor itself.
    if (!model->journalEntry.value().isNotes)
        column.push_back(ui::Capsule().fill(colors::beige4).frame({.height = 1, .maxWidth = ui::infinity}));
    column.push_back(ui::VStack(std::move(editor), ui::HorizontalAlignment::leading, 6));
    return ui::VStack(std::move(column), ui::HorizontalAlignment::center, 15);
}

ui::View EntryDetailsBottomButtonView::body() const {
    // An entry opened from the record view gets no delete button, and deleteEntry is then never
    // handed on. "Save entry" is added in both cases, so the column is not empty.
    std::vector<ui::View> buttons;
    if (!isFromRecordView)
        buttons.push_back(ui::Button(ui::HStack({ui::Spacer(),
                                                 ui::Text("Delete entry")
                                                     .font(graphik(17, ui::FontWeight::semibold))
                                                     .foreground(colors::appRed),
                                                 ui::Spacer()})
                                         .frame({.height = 61})
                                         .background(colors::beige4)
                                         .clipShape(ui::Shape::roundedRectangle(16)),
                                     deleteEntry)
                              .accessibilityIdentifier("entryDetails.delete")
                              .padding(ui::Edges::top, 8));
    buttons.push_back(ui::Button("Save entry", saveEntry)
                          .buttonStyle(AppButtonStyle{.type = AppButtonType::dark,
                                                      .cornerRadius = 16,
                                                      .buttonHeight = 64,
                                                      .isShowInfinityWidth = true})
                          .accessibilityIdentifier("entryDetails.saveEntry"));
    return ui::VStack(std::move(buttons), ui::HorizontalAlignment::center, 15);
}

}  // namespace tovrenna
