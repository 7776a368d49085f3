#pragma once
// An opened entry's screen and its flow.
//
// EntryDetailsView is the screen: header, player, title and transcript, the middle container
// (wellness checks, tags, voice analysis, sharing) and the foot buttons, with the screen's own
// actions (save, cancel, delete after a confirmation, undo of a publication, the offline alert)
// and the screen of every EntryDetailDestination. It is generic over the router that shows it,
// found in the environment by its type (EntryDetailsNavigationRouter here, RecordRouter in the
// recording flow), and moves each destination the entry's model publishes after a save onto
// that router, once, clearing the model's copy.
//
//     EntryDetailsNavigationView{model}              // the tab shell's entryDetails cover
//     NavigationStack(router->pathBinding(), EntryDetailsView<RecordRouter>{model},
//                     entryDetailDestinations<RecordRouter>(model))     // inside another flow
//
// | action    | does                                                                        |
// |-----------|-----------------------------------------------------------------------------|
// | Cancel    | writes the entry as it stands, stops playback, closes the cover             |
// | Save      | stops playback, re-analyses a changed transcript, ends editing; online it    |
// |           | saves (the model then publishes the next screen), offline it shows          |
// |           | "Network not available" whose "Ok" resets the processing flags             |
// | Delete    | asks "Are you sure you want to delete?"; "Delete" marks the entry deleted,   |
// |           | writes it, drops it from every list, stops playback and closes the cover    |
// | Undo      | takes the publication back in the model only; the next save writes it       |
//
// Self-test, breathing and report destinations show NotBuiltView until those screens are part
// of the app; the closing screen is JournalEntryClosureView. Main loop only.

#include "Tovrenna/app/BreathePromptView.h"
#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/app/NotBuiltView.h"
#include "Tovrenna/app/Reachability.h"
#include "Tovrenna/journal/EntryDetailsNavigationRouter.h"
#include "Tovrenna/journal/JournalEntryClosureView.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/recording/TellMeMoreView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace tovrenna {

// The screen's actions over one entry (see the table above). `isReachable` is asked at Save.
struct EntryDetailsActions {
    std::shared_ptr<NewEntryModel> model;
    std::shared_ptr<AppStore> appStore;
    std::shared_ptr<MainTabViewModel> tabViewModel;  // none: nothing to close
    std::function<bool()> isReachable;

    void cancelTapped() const;
    void saveTapped() const;
    void deleteTapped() const;
    void deleteConfirmed() const;
    void undoPublishTapped() const;
};

// The horizontal margin of the screen's columns: 24 points, plus a tenth of the screen's width
// on a tablet.
double entryDetailsHorizontalMargin(const platform::ui::Device& device);
// The entry card's top padding: 32 points on a tablet or a phone lower than 812 points, else 12.
double entryDetailsCardTopPadding(const platform::ui::Device& device);

// The follow-up screen a saved entry's model asks for, as a destination.
EntryDetailDestination entryDetailDestination(NewEntryDestination next);

namespace detail {
platform::ui::View entryDetailsBody(const std::shared_ptr<EntryDetailPusher>& router,
                                    const std::shared_ptr<NewEntryModel>& model);
// The screens that are not generic over the router, or NotBuiltView.
platform::ui::View entryDetailDestinationScreen(const EntryDetailDestination& destination,
                                                const std::shared_ptr<NewEntryModel>& model);
}  // namespace detail

template <class R>
struct EntryDetailsView {
    std::shared_ptr<NewEntryModel> model;

    platform::ui::View body() const {
        std::shared_ptr<EntryDetailPusher> router = platform::ui::environmentObject<R>();
        return detail::entryDetailsBody(router, model);
    }
};

// The screen of every EntryDetailDestination pushed above an entry shown on a stack of R.
template <class R>
platform::ui::DestinationRegistry entryDetailDestinations(std::shared_ptr<NewEntryModel> model) {
    platform::ui::DestinationRegistry registry;
    registry.add<EntryDetailDestination>([model](const EntryDetailDestination& d) -> platform::ui::View {
        if (std::holds_alternative<entryDetail::TellmeMore>(d.value)) return TellMeMoreView<R>{model};
        if (std::holds_alternative<entryDetail::BreathPrompt>(d.value)) return BreathePromptView<R>{};
        if (std::holds_alternative<entryDetail::ClouserView>(d.value))
            return JournalEntryClosureView<R>{model->closureViewModel()};
        return detail::entryDetailDestinationScreen(d, model);
    });
    return registry;
}

// The tab shell's entryDetails cover: a navigation stack on the flow's router (the given one,
// or a new one; kept for the cover's life) whose root is the entry's screen.
struct EntryDetailsNavigationView {
    std::shared_ptr<EntryDetailsNavigationRouter> entryDetailRouter;
    std::shared_ptr<NewEntryModel> entryModel;
    platform::ui::View body() const;
};

}  // namespace tovrenna
