#pragma once
// Document ids: 20 letters and digits drawn from OpenSSL's secure random source, about 119 bits,
// so ids made on different machines or before any write never collide in practice.
// Safe from any thread.

#include <cstddef>
#include <string>

namespace platform::cloud {

inline constexpr std::size_t documentIdLength = 20;

// Throws CloudError internal if the random source fails (it is never silently weakened).
std::string generateDocumentId();

}  // namespace platform::cloud
