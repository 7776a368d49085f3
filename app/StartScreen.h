#pragma once
// The window the app shows on this machine until the app shell takes over the root: the app's
// mark, its name and who is signed in.

#include "Tovrenna/model/AppStore.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna::app {

struct StartScreen {
    std::shared_ptr<AppStore> store;

    platform::ui::View body() const;
};

}  // namespace tovrenna::app
