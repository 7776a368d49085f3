#pragma once
// Fresh random identifiers in the standard UUID text form ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
// for toasts, alerts and other things that need an identity of their own. Any thread.

#include <cstddef>
#include <string>
#include <vector>

namespace tovrenna {

// A version-4 (random) UUID, upper-case hexadecimal with hyphens.
std::string makeUUIDString();
// `count` of them from one draw of the random source, for callers that need thousands at once.
std::vector<std::string> makeUUIDStrings(std::size_t count);

}  // namespace tovrenna
