/*
 * Builds the daily reminder form and ties it to two kinds of state. The switch reads and writes
 * the settings store directly, while the picked time stays in the view model until setReminder is
 * called on the way out. Appearing starts a permission coroutine on the store's loop, and its
 * outcome decides whether the two test reminders are scheduled. The services come from the
 * environment, so ShellServices must be present there before this view is built.
 */
#include "Tovrenna/account/AccountDailyReminderView.h"

#include "Tovrenna/account/AccountDailyReminderViewModel.h"
#include "Tovrenna/app/AppConstants.h"
#include "Tovrenna/app/ScheduleNotification.h"
#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/onboarding/OnBoardingHeaderView.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomToggleView.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;
namespace runtime = platform::runtime;

namespace {

// Takes both pointers by value, so the coroutine frame keeps the store and the centre alive across
// the await even when the screen has gone by the time the person answers.
runtime::Task<void> askPermission(std::shared_ptr<AppStore> store,
                                  std::shared_ptr<platform::notify::LocalNotificationCenter> center) {
    bool granted = false;
    try {
        granted = co_await center->requestAuthorization(platform::notify::AuthorizationOptions::all());
    } catch (const runtime::CancelledError&) {
        // Cancellation has to reach the task's owner. It is caught ahead of the general handler,
        // which would otherwise turn it into a refusal and print the error line.
        throw;
    } catch (const std::exception&) {
        // A request that fails is treated like a refusal: the message is printed and nothing is
        // scheduled.
        granted = false;
    }
    if (!granted) {
        if (const auto& console = store->services().console) console->print("Error in Requesting Notification");
        co_return;
    }
    ScheduleNotification scheduler(store->services(), center);
    // A missing preference counts as consent. With no preference stored both reminders are
    // scheduled; with wellnessCheckIns false neither is.
    auto allows = [&store] {
        const auto& preference = store->notificationPreference.value();
        return !preference || preference->wellnessCheckIns;
    };
    if (allows()) scheduler.scheduleDepressionTestReminder();
    if (allows()) scheduler.scheduleAnxietyTestReminder();
}

}  // namespace

ui::View DailyReminderSelect::body() const {
    auto line = [] { return ui::Rectangle().fill(colors::beige4).frame({.height = 1, .maxWidth = ui::infinity}); };
    return ui::VStack({ui::View(CustomToggleView{"Reminder", 17, colors::beige1, isAllowRepeat})
                           .padding(ui::Edges::trailing, 5)
                           .accessibilityIdentifier("reminder.switch"),
                       line(),
                       ui::HStack({ui::Text("Time").font(graphik(17, ui::FontWeight::medium)).foreground(colors::beige1),
                                   ui::Spacer(),
                                   ui::DatePicker("", selectedDate, ui::DateComponents::hourAndMinute, {},
                                                  ui::DatePickerStyle::graphical)
                                       .accessibilityIdentifier("reminder.time")})
                           .padding(ui::Edges::trailing, 5),
                       line()},
                      ui::HorizontalAlignment::center, 20)
        .padding(ui::Edges::top, 15);
}

ui::View AccountDailyReminderView::body() const {
    auto services = ui::environmentObject<ShellServices>();
    auto store = services->delegate->store();
    auto center = services->delegate->center();
    auto viewModel = ui::stateObject<AccountDailyReminderViewModel>(
        [&] { return AccountDailyReminderViewModel::create(store->services(), center); });
    auto settings = store->services().settings;
    // Captures the settings pointer rather than the store, and keeps no copy of the flag, so each
    // read of the binding returns what the settings hold at that moment, including what
    // setReminder wrote.
    ui::Binding<bool> isAllowRepeat([settings] { return settings->boolValue(hasScheduleRemindersKey); },
                                    [settings](bool on) { settings->set(hasScheduleRemindersKey, on); });
    auto dismiss = ui::dismiss();
    ui::View form = iPadHorizontalPadding(
        ui::View(DailyReminderSelect{ui::bind(viewModel, &AccountDailyReminderViewModel::selectedDate), isAllowRepeat}), 24);
    return ui::VStack({ui::View(OnBoardingHeaderView{.spacing = 10,
                                                     .title = "Daily reminder",
                                                     .fontSize = 36,
                                                     .progress = std::nullopt,
                                                     .backButtonAction =
                                                         [viewModel, isAllowRepeat, dismiss] {
                                                             // The choice is applied before the screen is
                                                             // dismissed. Leaving this way can run setReminder
                                                             // again from onDisappear; the repeat is harmless
                                                             // because it first removes the pending request with
                                                             // the same identifier and then writes the same
                                                             // values.
                                                             viewModel->setReminder(isAllowRepeat.value());
                                                             dismiss();
                                                         }})
                           .padding(ui::Edges::horizontal, 24)
                           .padding(ui::Edges::top, 25),
                       ui::ScrollView(form.padding(ui::Edges::top, 15))
                           .trait("scrollBounce", "basedOnSize")
                           .background(ui::UnevenRoundedRectangle({.topLeading = 16, .topTrailing = 16}).fill(colors::appWhite))},
                      ui::HorizontalAlignment::center, 27)
        .navigationBarBackButtonHidden()
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .onAppear([store, center, delegate = services->delegate] {
            // Runs as a task because the answer may take a while; the view must not wait for it.
            runtime::spawn(askPermission(store, center), *store->services().loop);
            delegate->registerForRemoteNotifications();  // at once, whatever the answer
        })
        .onDisappear([viewModel, isAllowRepeat] { viewModel->setReminder(isAllowRepeat.value()); });
}

}  // namespace tovrenna
