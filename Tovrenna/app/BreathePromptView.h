#pragma once
// The notification opt-in prompt of the entry-details flow: "Create a habit", the bell, and two
// buttons: "Turn on notifications" (see BreathePromptViewModel) and "Later", which moves on to
// the closing screen at once. Any router of the entry-details flow can host it: the view reads
// the router of type R from the environment and pushes `clouserView` on it.
//
//     destinations.add<EntryDetailDestination>(... BreathePromptView<EntryDetailsNavigationRouter>{} ...)

#include "Tovrenna/app/BreathePromptViewModel.h"
#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/journal/EntryDetailDestination.h"
#include "platform/ui/State.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

// The prompt's layout around its two actions; shared by every router type.
platform::ui::View breathePromptContent(const std::shared_ptr<BreathePromptViewModel>& viewModel,
                                        std::function<void()> goForward);

template <class R>
struct BreathePromptView {
    platform::ui::View body() const {
        auto router = platform::ui::environmentObject<R>();
        auto services = platform::ui::environmentObject<ShellServices>();
        auto viewModel = platform::ui::stateObject<BreathePromptViewModel>([&] {
            return BreathePromptViewModel::create(services->delegate->store(), services->delegate->center(),
                                                  services->window);
        });
        auto subscription = platform::ui::stateObject<platform::observe::Cancellable>([&] {
            return std::make_shared<platform::observe::Cancellable>(viewModel->goForwardPublisher.subscribe([router](bool go) {
                if (go) router->navigate(EntryDetailDestination{entryDetail::ClouserView{}});
            }));
        });
        (void)subscription;
        return breathePromptContent(viewModel, [router] { router->navigate(EntryDetailDestination{entryDetail::ClouserView{}}); });
    }
};

}  // namespace tovrenna
