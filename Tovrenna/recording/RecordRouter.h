#pragma once
// The recording flow's router: one navigation path that carries the flow's own steps and the
// entry-details screens pushed after them.
//
//     auto router = RecordRouter::create(console);
//     router->navigate(RecordDestination::recordView());   // prints "Record Router Navigation To recordView"
//     router->navigate(EntryDetailDestination{entryDetail::TellmeMore{}});
//
// The self-test and exercise flows join the path through their own router protocols once those
// flows are part of the app (their destination types are not yet defined).
//
// SelectTopicNavigationSharedData::shared() is how a presenter hands the flow its entry: the model
// of the last flow handed over, replaced and never cleared.
//
// Reference types; main loop only.

#include "Tovrenna/app/RouterProtocol.h"
#include "Tovrenna/journal/EntryDetailDestination.h"
#include "Tovrenna/recording/RecordDestination.h"
#include "platform/cloud/Console.h"

#include <memory>

namespace tovrenna {

class NewEntryModel;

// What the recording flow's screens need of a router: its steps, and the entry details after them.
class RecordFlowRouter
    : public ComposedRouterProtocol<RouterProtocol<RecordDestination>, RouterProtocol<EntryDetailDestination>> {
protected:
    RecordFlowRouter() = default;
};

class RecordRouter final : public RecordFlowRouter {
public:
    static std::shared_ptr<RecordRouter> create(std::shared_ptr<platform::cloud::Console> console = nullptr) {
        return std::shared_ptr<RecordRouter>(new RecordRouter(std::move(console)));
    }

    using RecordFlowRouter::navigate;
    void navigate(const RecordDestination& destination) override;
    void navigate(const EntryDetailDestination& destination) override;

private:
    explicit RecordRouter(std::shared_ptr<platform::cloud::Console> console) : console_(std::move(console)) {}
    std::shared_ptr<platform::cloud::Console> console_;
};

struct SelectTopicNavigationSharedData {
    std::shared_ptr<NewEntryModel> entryViewModel;
    static SelectTopicNavigationSharedData& shared();
};

}  // namespace tovrenna
