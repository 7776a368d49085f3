/*
 * Draws the record screen and turns its taps into calls on the session, the entry model and the
 * router. The outer view obtains one session for the screen and hands it down with the entry model
 * and the router; the inner views choose labels, icons and enabled buttons from the session's
 * current values. The ways to throw an entry away meet in one confirmation alert, which is stored
 * on the session and shown by the main component. Delayed steps run on the main loop of the
 * recording services.
 */
#include "Tovrenna/recording/RecordView.h"

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/model/Dispatch.h"
#include "Tovrenna/recording/RecordViewMainComponentHeaderView.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/ConfettiViewRepresentable.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "Tovrenna/ui/GenericAlert.h"
#include "Tovrenna/ui/ImageResource.h"
#include "Tovrenna/ui/PulsatingView.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {

// The test against this is a strict less-than, so a take of 29.9 seconds cannot be saved and one
// of exactly 30 can.
constexpr double saveFromSeconds = 30;

// Only stores the alert; nothing is discarded until its destructive button is pressed. The alert
// lives on the view model, so its closures hold that model weakly: a strong pointer would make a
// cycle that keeps the session alive for as long as the alert is set.
void confirmDiscard(const std::shared_ptr<RecordViewModel>& viewModel, std::function<void()> closeFlow) {
    std::weak_ptr<RecordViewModel> weak = viewModel;
    viewModel->genericAlert.set(GenericAlert("Discard this entry?", "If you close this window your entry won’t be saved.",
                                             [weak, closeFlow] {
                                                 return std::vector<ui::AlertButton>{
                                                     ui::AlertButton::cancel("Cancel"),
                                                     ui::AlertButton::destructive("Discard",
                                                                                  [weak, closeFlow] {
                                                                                      // The take is discarded before the flow closes, and
                                                                                      // the flow still closes when the session is already
                                                                                      // gone.
                                                                                      if (auto vm = weak.lock()) vm->discardRecording();
                                                                                      closeFlow();
                                                                                  }),
                                                 };
                                             }));
}

}  // namespace

std::string recordHeaderTitle(const NewEntryModel& model) {
    if (model.isRerecordingEntry.value())
        return model.isWellnessCheckIn.value() ? "How does that make you feel?" : "Tell me more";
    return model.promptText();
}

ui::View RecordConfettiView::body() const {
    return ui::View(ConfettiViewRepresentable{[](SwiftConfettiView& v) { v.cellBirthRate = 1; },
                                              ConfettiType::emoji(emojiString.value())})
        .frame(1, 1)
        .offset(0, -50);
}

ui::View RecordViewMainComponentRecordAndPenButtonView::body() const {
    auto isRecordButtonEnabled = ui::state<bool>(true);
    auto services = ui::environmentObject<RecordingServices>();
    // The first flag stays true through a pause, the second is true only while sound is being
    // taken. Together they give three looks: not started, recording and paused.
    const bool started = viewModel->isRecordingAudioEntry.value();
    const bool recording = viewModel->isRecording.value();
    platform::runtime::MainLoop* loop = &services->loop();

    auto icon = [](ImageResource image) { return ui::Image(image).resizable().aspectRatio(ui::ContentMode::fit).frame(48, 48); };
    // The microphone fades out instead of leaving the stack, so the animation has something to
    // work on. Play and pause join it once a take has begun, and exactly one of the two is then
    // visible.
    std::vector<ui::View> icons{icon(images::microphone).opacity(started ? 0 : 1)};
    if (started) {
        icons.push_back(icon(images::play).offset(8, 0).opacity(recording ? 0 : 1));
        icons.push_back(icon(images::pause).opacity(recording ? 1 : 0));
    }
    ui::View recordLabel =
        ui::ZStack({ui::Image(images::record).resizable().aspectRatio(ui::ContentMode::fit).frame(150, 150),
                    ui::ZStack(std::move(icons))})
            .animation(ui::Animation::easeInOut(0.4));
    ui::View recordButton =
        ui::Button(recordLabel,
                   [vm = viewModel, isRecordButtonEnabled, loop] {
                       if (!isRecordButtonEnabled.value()) return;
                       // Read before the tap is passed on, so it tells whether this tap ends a
                       // running part. Taps that start or continue a take do not lock the button.
                       if (vm->isRecording.value()) {
                           // A pause: taps in the next second are dropped, so a double tap does
                           // not continue at once into a new part.
                           isRecordButtonEnabled.set(false);
                           dispatchOnMainAfter(*loop, 1, [isRecordButtonEnabled] { isRecordButtonEnabled.set(true); });
                       }
                       vm->recordButtonTapped();
                   })
            .buttonStyle([](const ui::ButtonConfiguration& c) { return c.label; })
            .accessibilityIdentifier("recordButton")
            .background(ui::View(PulsatingView{ui::bind(viewModel, &RecordViewModel::isPulslating),
                                               ui::Color::rgb(0.9529412, 0.80784315, 0.78431374, 0.5)})
                            .frame(200, 200));

    // The pen needs both the zero opacity and the disabling once a take has begun: the first hides
    // it, the second stops it from taking the user out of a running take. It stays in the column,
    // so the record button does not move.
    ui::View penButton =
        ui::Button(ui::Image(images::pen)
                       .foreground(colors::beige1)
                       .frame(60, 60)
                       .background(ui::Circle().fill(colors::beige4)),
                   [entry = entryModel, router = router, analytics = services->session.analytics] {
                       // The entry is copied out, changed and set back whole; a change to the copy
                       // alone would not reach the model. This comes before the navigation, so the
                       // details screen opens on an entry already marked as notes.
                       JournalEntry e = entry->journalEntry.value();
                       e.isNotes = true;
                       entry->journalEntry.set(std::move(e));
                       entry->startObserving();
                       router->navigate(RecordDestination::entryDetailView());
                       if (analytics) analytics->logEvent("press_notepad_navigation_button");
                   })
            .buttonStyle([](const ui::ButtonConfiguration& c) { return c.label; })
            .accessibilityIdentifier("penButton")
            .opacity(started ? 0 : 1)
            .disabled(started)
            .animation(ui::Animation::standard());
    return ui::VStack({recordButton, penButton}, ui::HorizontalAlignment::center, 30);
}

ui::View RecordViewMainComponentView::body() const {
    auto tabViewModel = mainTabViewModel();
    auto services = ui::environmentObject<RecordingServices>();
    const ui::EdgeInsets safeArea = customSafeAreaInsets();
    const ui::Device device = ui::device();
    auto isSaving = ui::state<bool>(false);
    auto close = ui::dismiss();
    // Clearing the tab model's cover takes the whole flow down, whichever step is on top. Without
    // a tab model the screen's own dismiss action is the fallback, and with neither the call does
    // nothing.
    std::function<void()> closeFlow = [tabViewModel, close] {
        if (tabViewModel) {
            tabViewModel->fullScreenCover.set(std::nullopt);
        } else if (close) {
            close();
        }
    };

    const bool started = viewModel->isRecordingAudioEntry.value();
    // Before a take has begun this is false whatever the time, because the button then reads
    // "Discard" and must work. A started take at 12 seconds gives true.
    const bool saveOff = started && viewModel->currentTime.value() < saveFromSeconds;
    platform::runtime::MainLoop* loop = &services->loop();
    ui::View bottom =
        ui::Button(started ? "Save" : "Discard",
                   [vm = viewModel, router = recordRouter, isSaving, loop, closeFlow] {
                       // Asked at the moment of the tap, not taken from the value the label was
                       // built with.
                       if (!vm->isRecordingAudioEntry.value()) {
                           confirmDiscard(vm, closeFlow);
                           return;
                       }
                       if (isSaving.value()) return;  // the first Save is on its way
                       isSaving.set(true);
                       vm->saveRecording();
                       // The guard is lifted only after the push, so a second tap within the delay
                       // can neither save nor push again, while a user who comes back to this
                       // screen finds the button working.
                       dispatchOnMainAfter(*loop, 0.1, [router, isSaving] {
                           router->navigate(RecordDestination::emotionTopicAnalysis());
                           isSaving.set(false);
                       });
                   })
            .buttonStyle(AppButtonStyle{.type = started ? AppButtonType::dark : AppButtonType::light,
                                        .cornerRadius = 16,
                                        .buttonHeight = 64,
                                        .isShowInfinityWidth = true})
            .disabled(saveOff)
            .accessibilityIdentifier("recordBottomButton");

    ui::View header = RecordViewMainComponentHeaderView{
        .headerTitle = ui::Verbatim{recordHeaderTitle(*entryModel)},
        .isRecordingAudioEntry = ui::bind(viewModel, &RecordViewModel::isRecordingAudioEntry),
        .timeInterval = ui::bind(viewModel, &RecordViewModel::currentTime),
        .didTapOnCancelButton = [vm = viewModel, closeFlow] { confirmDiscard(vm, closeFlow); },
        .loop = loop,
    };

    // A bottom inset above zero is taken as the sign of a home indicator; the paddings below
    // depend on it.
    const bool hasHomeIndicator = safeArea.bottom > 0;
    // A phone with insets of 47 and 34 gets 47 above and 34 below; one with 20 and 0 gets 40 and
    // 32. Tablets use fixed values: 24 and 0 with an indicator, 44 and 22 without.
    const double top = device.isTablet() ? (hasHomeIndicator ? 24 : 44) : (hasHomeIndicator ? safeArea.top : safeArea.top + 20);
    const double bottomInset = device.isTablet() ? (hasHomeIndicator ? 0 : 22) : (hasHomeIndicator ? safeArea.bottom : 32);
    const double sides = device.isTablet() ? device.screen.width * 0.1 : 32;
    // The paddings come before the frame, so they lie inside the screen's size and do not add to
    // it.
    ui::View column = ui::VStack({header, ui::Spacer(),
                                  ui::View(RecordViewMainComponentRecordAndPenButtonView{recordRouter, viewModel, entryModel}),
                                  ui::Spacer(), bottom},
                                 ui::HorizontalAlignment::center)
                          .padding(ui::Edges::horizontal, sides)
                          .padding(ui::Edges::top, top)
                          .padding(ui::Edges::bottom, bottomInset)
                          .frame({.width = device.screen.width, .height = device.screen.height});
    return genericAlert(column, ui::bind(viewModel, &RecordViewModel::genericAlert));
}

ui::View RecordView::body() const {
    auto services = ui::environmentObject<RecordingServices>();
    // The factory runs once for the life of the screen; later builds get the same session back, so
    // a rebuild does not lose a running take.
    auto vm = ui::stateObject<RecordViewModel>([&] { return viewModel ? viewModel : services->newRecordViewModel(entryModel); });
    auto allowAnimations = ui::state<bool>(false);
    const ui::Device device = ui::device();
    const double w = device.screen.width;
    const double h = device.screen.height;

    // Layers are drawn in the order they are pushed, the first at the back. The fade therefore
    // covers the upper part of the confetti, and the controls stay on top of both.
    std::vector<ui::View> layers{ui::ColorView(colors::beige6).ignoresSafeArea()};
    if (!vm->emojis.value().empty()) layers.push_back(ui::View(RecordConfettiView{ui::bind(vm, &RecordViewModel::emojis)}));
    std::vector<ui::GradientStop> fade;
    // Ten stops, from full opacity at 0 down to 0.1 at 0.9; the sixth, for example, is 0.5 at 0.5.
    for (int i = 0; i < 10; ++i) fade.push_back({ui::Color(colors::beige6).opacity(1 - i * 0.1), i * 0.1});
    // On a screen 800 high this is 240 of solid colour, then 240 of fade, with the rest left
    // clear.
    layers.push_back(ui::VStack({ui::ColorView(colors::beige6).frame({.height = h * 0.3}),
                                 ui::GradientView(ui::Gradient::linear(fade, ui::UnitPoint::top(), ui::UnitPoint::bottom()))
                                     .frame({.height = h * 0.3}),
                                 ui::Spacer()},
                                ui::HorizontalAlignment::center, 0)
                         .offset(0, -30));

    std::vector<ui::View> lights;
    // Empty at the first build. The lights are inserted when the flag turns true, and that
    // insertion is what the opacity transition animates.
    if (allowAnimations.value()) {
        auto light = [](ImageResource image, double x, double y, double duration, double delay) {
            return ui::Image(image).resizable().frame(240, 240).offset(x, y).transition(ui::Transition::opacity).animation(
                ui::Animation::linear(duration).delayed(delay));
        };
        // Offsets are measured from the stack's centre: at 400 by 800 the first light sits 160 to
        // the left and 160 down. The last two numbers are duration and delay, so the third starts
        // at once while the second waits 2.58 seconds.
        lights = {light(images::positiveLight3, -0.4 * w, 0.2 * h, 3.54, 0.57),
                  light(images::positiveLight4, 0.4 * w, 0.25 * h, 1.85, 2.58),
                  light(images::positiveLight1, -0.4 * w, -0.1 * h, 2, 0),
                  light(images::negativeLight2, 0.4 * w, -0.05 * w, 2, 0.45)};
    }
    ui::View decoration = ui::VStack({ui::Spacer(), ui::ZStack(std::move(lights)).frame({.height = h * 0.75}).frame({.height = h * 0.7})});
    layers.push_back(ui::View(RecordViewMainComponentView{vm, entryModel, router}).background(decoration));

    platform::runtime::MainLoop* loop = &services->loop();
    return ui::ZStack(std::move(layers))
        .navigationBarBackButtonHidden(true)
        .onAppear([vm, entry = entryModel, allowAnimations, loop] {
            dispatchOnMainAfter(*loop, 0.3, [allowAnimations] { allowAnimations.set(true); });
            // Recording an entry again begins without a tap. The second test keeps a repeated
            // appearance, such as a return from the tagging step, from starting over a take that
            // is already there.
            if (entry->isRerecordingEntry.value() && !vm->isRecordingAudioEntry.value()) {
                JournalEntry copy = entry->journalEntry.value();
                vm->startRerecording(copy);
                // Set back after the call, so whatever it left in the copy reaches the model as
                // one new value.
                entry->journalEntry.set(std::move(copy));
            }
        });
}

}  // namespace tovrenna
