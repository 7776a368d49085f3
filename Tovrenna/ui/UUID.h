#pragma once
// Fresh random identifiers in the standard UUID text form ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
// for toasts, alerts and other things that need an identity of their own. Any thread.

#include <string>

namespace tovrenna {

// A version-4 (random) UUID, upper-case hexadecimal with hyphens.
std::string makeUUIDString();

}  // namespace tovrenna
