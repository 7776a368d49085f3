#pragma once
// The third onboarding step: a date of birth and a gender, both optional.
//
//     OnboardingAgeAndBirthDateInputView{}   // router, onboarding view model, store from the environment
//
// Coming on screen shows the working user's birth date and gender. A tap on the birthday field
// (which cannot be typed into) opens DatePickerSheetView: a 330-point sheet on a phone, an
// overlay over a dimmed screen on a tablet. The wheel writes the date at once; "Done" closes,
// "Cancel" closes and clears the date (an earlier one too). The gender chips are one choice that
// a second tap clears. "Continue" stores both (nil included) in the working user and under
// "LastSignUpUser", logs "enter_gender" and then "enter_birthday", and pushes the goal step.
//
// Main loop only.

#include "platform/runtime/Clock.h"
#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>
#include <vector>

namespace tovrenna {

struct OnboardingAgeAndBirthDateInputView {
    std::vector<std::string> genderArray{"Female", "Male", "Other"};

    platform::ui::View body() const;
};

// The picture and "Let’s personalize your journal".
struct OnboardingAgeAndBirthDateInputHeaderView {
    platform::ui::View body() const;
};

// "Your Birthday" and the field that opens the date sheet.
struct OnboardingAgeAndBirthDateView {
    platform::ui::Binding<bool> isShowDateSheet;
    platform::ui::Binding<std::string> dateString;  // read-only: writes are ignored

    platform::ui::View body() const;
};

// "Gender" and one chip per option; at most one is on.
struct OnboardingAgeAndBirthDateGenderView {
    platform::ui::Binding<std::optional<std::string>> genderData;
    std::vector<std::string> genderArray;

    platform::ui::View body() const;
};

// The date sheet as a tablet shows it, over the screen's bottom edge.
struct OnboardingAgeAndBirthDateInputIPadSheet {
    platform::ui::Binding<std::optional<platform::Date>> date;
    platform::ui::Binding<bool> isShowDatePickerSheet;

    platform::ui::View body() const;
};

}  // namespace tovrenna
