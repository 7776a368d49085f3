#pragma once
// The marketing name of the device the app runs on, for analytics.
//
// Pure lookups, except deviceModelName(), which asks the system once per process and then keeps
// the answer; any thread may call it.

#include <string>
#include <string_view>

namespace tovrenna {

// modelNameForIdentifier of the machine name the system reports (uname), computed on first use.
const std::string& deviceModelName();

// "iPhone8,4" -> "iPhone SE". The simulator identifiers "i386" and "x86_64" give "Simulator "
// followed by the name of the SIMULATOR_MODEL_IDENTIFIER environment variable (or of "iOS" when it
// is unset). Unknown identifiers come back unchanged.
std::string modelNameForIdentifier(std::string_view identifier);

}  // namespace tovrenna
