/*
 * Builds passing toasts and defines when two toasts count as equal.
 */
#include "Tovrenna/ui/GenericToast.h"

#include "Tovrenna/ui/UUID.h"

namespace tovrenna {

GenericToast GenericToast::passing(std::string title) {
    GenericToast toast;
    toast.id = makeUUIDString();
    toast.title = std::move(title);
    return toast;
}

// Actions are compared by presence alone, so replacing one action with another under the same id
// still compares equal.
bool GenericToast::operator==(const GenericToast& other) const {
    return id == other.id && title == other.title && okTitle == other.okTitle && alignment == other.alignment &&
           static_cast<bool>(didTapOnAction) == static_cast<bool>(other.didTapOnAction);
}

}  // namespace tovrenna
