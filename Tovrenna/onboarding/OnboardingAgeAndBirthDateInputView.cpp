/*
 * Edits a birth date and a gender in view state and copies them to the working user only when
 * Continue is tapped. Appearing loads the user's values into that state; the picker and the gender
 * chips then read and write it through bindings, while the date field only shows text made from
 * it. One flag, isShowDatePickerSheet, opens the picker in both layouts: a platform sheet answers
 * to it on a phone, an extra layer on a tablet. Until Continue runs, the working user keeps its
 * old values.
 */
#include "Tovrenna/onboarding/OnboardingAgeAndBirthDateInputView.h"

#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/model/AppDateFormat.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/onboarding/OnBoardingHeaderView.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/onboarding/OnboardingViewModel.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomTextField.h"
#include "Tovrenna/ui/DatePickerSheetView.h"
#include "Tovrenna/ui/ToggleButtonStyle.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;
using platform::Date;

ui::View OnboardingAgeAndBirthDateInputView::body() const {
    auto onboardingRouter = ui::environmentObject<OnboardingRouter>();
    auto onboardingViewModel = ui::environmentObject<OnboardingViewModel>();
    auto store = ui::environmentObject<AppStore>();
    // ShellServices may be absent; `proceed` then captures a null analytics and skips both events,
    // but still saves and navigates.
    auto shell = ui::environmentObjectIfPresent<ShellServices>();
    auto selectedGender = ui::state<std::optional<std::string>>();
    auto isShowDatePickerSheet = ui::state<bool>(false);
    auto date = ui::state<std::optional<Date>>();
    const bool tablet = ui::device().isTablet();

    // The field's text is made from the date at each drawing; writes through it are ignored.
    const std::string dateText =
        date.value() ? AppDateFormatType::current(AppDateFormat::birthDateInput).format(*date.value()) : std::string();
    // The getter returns the text captured at this drawing, not the live date; a newly picked date
    // shows once body runs again and builds a new binding.
    ui::Binding<std::string> dateString([dateText] { return dateText; }, [](std::string) {});

    // Replaces both states with the working user's values, so picks that `proceed` has not stored
    // yet are lost if the screen appears again.
    auto appear = [onboardingViewModel, date, selectedGender] {
        const User& user = onboardingViewModel->user.value();
        date.set(user.birthDate);
        selectedGender.set(user.gender);
    };
    // Both fields go into the working user before the save, because the save is handed the user as
    // it stands at that moment; saved earlier, it would hold the old answers. Navigation comes
    // last, so the goal step starts from the updated user.
    auto proceed = [onboardingRouter, onboardingViewModel, date, selectedGender, settings = store->services().settings,
                    analytics = shell ? shell->analytics : nullptr] {
        onboardingViewModel->user.modify([&](User& u) { u.birthDate = date.value(); });
        onboardingViewModel->user.modify([&](User& u) { u.gender = selectedGender.value(); });
        User::saveLastSignUpUser(*settings, onboardingViewModel->user.value());
        // Neither event looks at the values: both are logged even when the date or the gender was
        // left empty, so they count taps on Continue and not answers given.
        if (analytics) {
            analytics->logEvent("enter_gender");
            analytics->logEvent("enter_birthday");
        }
        onboardingRouter->navigate(OnboardingDestination{onboardingDestination::Goal{}});
    };

    // On a phone the sheet hangs from the header, as a platform sheet 330 points high.
    ui::View header = OnBoardingHeaderView{.spacing = 16, .title = std::nullopt, .fontSize = 38, .progress = std::nullopt, .backButtonAction = {}};
    // The sheet is attached on a phone only. Both layouts share the flag, so attaching it on a
    // tablet too would open it together with the overlay layer added further down.
    if (!tablet)
        header = header.sheet(isShowDatePickerSheet.binding(), [date, isShowDatePickerSheet] {
            return ui::View(DatePickerSheetView{date.binding(),
                                                [date, isShowDatePickerSheet] {
                                                    // No copy of the earlier date is kept, so Cancel has
                                                    // nothing to go back to. Opening the picker on a
                                                    // saved 3 May 1990 and cancelling leaves nullopt,
                                                    // and a Continue after that removes the saved date
                                                    // from the user as well.
                                                    isShowDatePickerSheet.set(false);
                                                    date.set(std::nullopt);
                                                },
                                                [isShowDatePickerSheet] { isShowDatePickerSheet.set(false); }})
                .presentationDetents({ui::PresentationDetent::height(330)})
                .presentationCornerRadius(16);
        });

    // The header is copied into the stack here, so the sheet has to be attached before this point;
    // attached later, it would hang from a view that is not drawn. The two form parts get bindings
    // to this body's state, which is how `proceed` sees their changes without any callback.
    ui::View content = iPadHorizontalPadding(
        ui::VStack({header, ui::View(OnboardingAgeAndBirthDateInputHeaderView{}), ui::Spacer(),
                    ui::VStack({ui::View(OnboardingAgeAndBirthDateView{isShowDatePickerSheet.binding(), dateString}),
                                ui::View(OnboardingAgeAndBirthDateGenderView{selectedGender.binding(), genderArray})},
                               ui::HorizontalAlignment::center, 24),
                    ui::Spacer()},
                   ui::HorizontalAlignment::center),
        32);
    // Not disabled in any state, since both answers are optional. It takes the same padding
    // argument, 32, as the content above, which keeps their side edges in line.
    ui::View continueButton = iPadHorizontalPadding(
        ui::Button("Continue", proceed)
            .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64,
                                        .isShowInfinityWidth = true})
            .accessibilityIdentifier("onboardingBirthday.continue"),
        32);
    // The button stays pinned under the scrolling content.
    std::vector<ui::View> layers{ui::VStack({ui::ScrollView(content)
                                                 .trait("scrollBounce", "basedOnSize")
                                                 .padding(ui::Edges::top, 20)
                                                 .padding(ui::Edges::bottom),
                                             continueButton},
                                            ui::HorizontalAlignment::center)};
    if (tablet && isShowDatePickerSheet.value()) {
        // Later layers are drawn on top, so the dimming must be pushed before the sheet: it then
        // covers the form but not the picker. A tap on it leaves the date alone, so it ends like
        // Done and not like Cancel.
        layers.push_back(ui::ColorView(colors::beige1.opacity(0.3))
                             .ignoresSafeArea()
                             .onTapGesture([isShowDatePickerSheet] { isShowDatePickerSheet.set(false); })
                             .accessibilityIdentifier("onboardingBirthday.dimming"));
        layers.push_back(ui::View(OnboardingAgeAndBirthDateInputIPadSheet{date.binding(), isShowDatePickerSheet.binding()})
                             .transition(ui::Transition::moveBottom));
    }
    // The background is applied after the bottom padding, so the padded strip is coloured too.
    return ui::ZStack(std::move(layers))
        .animation()
        .padding(ui::Edges::bottom)
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .navigationBarBackButtonHidden()
        .onAppear(appear)
        .accessibilityIdentifier("onboardingBirthday");
}

ui::View OnboardingAgeAndBirthDateInputHeaderView::body() const {
    // `resizable()` has to come before the frame: it lets the picture scale to 158 by 158, where
    // the frame alone would only reserve that space.
    return ui::VStack({ui::Image(ui::Asset{"icon-daily-journaling"}).resizable().frame(158, 158),
                       ui::Text("Let’s personalize your journal")
                           .font(graphik(36, ui::FontWeight::medium))
                           .multilineTextAlignment(ui::TextAlignment::center)},
                      ui::HorizontalAlignment::center, 0);
}

// The tap handler sits on the ZStack around the field, because the disabled field does not take
// taps itself. It only raises the flag; the parent's body decides which form of picker appears.
ui::View OnboardingAgeAndBirthDateView::body() const {
    auto open = [isShow = isShowDateSheet] { isShow.set(true); };
    return ui::VStack({ui::Text("Your Birthday").font(graphik(15, ui::FontWeight::semibold)).foreground(colors::beige2),
                       // The field takes no typing; a tap anywhere on it opens the sheet.
                       ui::ZStack({ui::View(CustomTextField{"Add date", dateString}).disabled()})
                           .onTapGesture(open)
                           .accessibilityIdentifier("onboardingBirthday.date")},
                      ui::HorizontalAlignment::leading, 8);
}

ui::View OnboardingAgeAndBirthDateGenderView::body() const {
    std::vector<ui::View> chips;
    for (const std::string& option : genderArray) {
        // Each chip works out its state from the one stored string, so choosing one turns the
        // others off without touching them. With "Female" stored, tapping "Male" stores "Male" and
        // the "Female" getter becomes false; tapping "Male" again stores nullopt. A stored value
        // that is not among the options lights no chip.
        ui::Binding<bool> isOn([data = genderData, option] { return data.value() == option; },
                               [data = genderData, option](bool on) {
                                   data.set(on ? std::optional<std::string>(option) : std::nullopt);
                               });
        // The same string is the label, the stored gender, the chip's id and the end of its
        // accessibility identifier, so the options must be distinct, and rewording one also
        // changes what gets stored.
        chips.push_back(ui::Toggle(ui::Verbatim{option}, isOn)
                            .toggleStyle(ToggleButtonStyle{.height = 64, .cornerRadius = 16})
                            .id(option)
                            .accessibilityIdentifier("onboardingBirthday.gender." + option));
    }
    return ui::VStack({ui::Text("Gender").font(graphik(15, ui::FontWeight::semibold)).foreground(colors::beige2),
                       ui::HStack(std::move(chips), ui::VerticalAlignment::center)},
                      ui::HorizontalAlignment::leading, 8);
}

ui::View OnboardingAgeAndBirthDateInputIPadSheet::body() const {
    // These closures do the same as the phone sheet's, so a change to Cancel or Done has to be
    // made in both places. The captured bindings write to the parent's state: once the flag is
    // false, the parent's next drawing leaves this layer out.
    return ui::View(DatePickerSheetView{date,
                                        [date = date, isShow = isShowDatePickerSheet] {
                                            isShow.set(false);
                                            date.set(std::nullopt);
                                        },
                                        [isShow = isShowDatePickerSheet] { isShow.set(false); }})
        .ignoresSafeArea();
}

}  // namespace tovrenna
