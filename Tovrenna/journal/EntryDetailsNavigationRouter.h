#pragma once
// The router of an opened entry: one navigation path above the entry-details screen that carries
// the entry's follow-up screens (EntryDetailDestination) and, once their flows are part of the
// app, the screens of the self-tests and exercises started from the entry, interleaved in push
// order on that one path.
//
//     auto router = EntryDetailsNavigationRouter::create();
//     router->navigate(EntryDetailDestination{entryDetail::DepressionView{}});
//     router->navigateToRoot();                  // back to the entry, one change of the path
//
// A flow joins the path by adopting its router protocol on a router derived from this one (the
// path is the virtual base Router, so there is still one); popOutOfDepressionTestFlow then finds
// "depressionView" in the encoded path and cuts back to the entry.
//
// Made when the entry-details cover opens, dropped with it; nothing is persisted. Main loop only.

#include "Tovrenna/app/RouterProtocol.h"
#include "Tovrenna/journal/EntryDetailDestination.h"

#include <memory>

namespace tovrenna {

// What the entry-details screen and its parts need of whichever router shows them.
using EntryDetailPusher = RouterProtocol<EntryDetailDestination>;

class EntryDetailsNavigationRouter : public ComposedRouterProtocol<EntryDetailPusher> {
public:
    static std::shared_ptr<EntryDetailsNavigationRouter> create() {
        return std::shared_ptr<EntryDetailsNavigationRouter>(new EntryDetailsNavigationRouter());
    }

    // Removes the newest screen (nothing on an empty path).
    void navigateBack() { back(); }
    // Removes every screen above the entry in one change of the path.
    void navigateToRoot() { root(); }

protected:
    EntryDetailsNavigationRouter() = default;
};

}  // namespace tovrenna
