/*
 * Builds the topic picker as the root of a navigation stack, with a router and an entry model
 * shared by the picker and its destinations.
 */
#include "Tovrenna/recording/SelectTopicNavigationView.h"

#include "Tovrenna/recording/RecordRouter.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/recording/SelectTopicView.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View SelectTopicNavigationView::body() const {
    auto services = ui::environmentObject<RecordingServices>();
    auto router = ui::stateObject<RecordRouter>([&] { return RecordRouter::create(services->session.console); });
    // A model passed in wins over a new one; the shared data gets the same pointer, so both refer
    // to one entry.
    auto model = ui::stateObject<NewEntryModel>([&] {
        auto m = entryModel ? entryModel : services->newEntryModel();
        SelectTopicNavigationSharedData::shared().entryViewModel = m;
        return m;
    });
    return ui::NavigationStack(router->pathBinding(), ui::View(SelectTopicView<RecordRouter>{model}),
                               selectTopicDestinations(router, model))
        .environmentObject(router)
        .onAppear([router, model] {
            // Re-recording goes straight to the record view; the empty-path test avoids pushing it
            // over a destination already open.
            if (model->isRerecordingEntry.value() && router->navigationPath.value().empty())
                router->navigate(RecordDestination::recordView());
        });
}

}  // namespace tovrenna
