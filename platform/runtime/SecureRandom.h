#pragma once
// Secure random bytes for tokens, ids, keys and salts, straight from the kernel (getrandom(2)):
// no library to set up, so asking for a few bytes at start costs nothing but the call.
//
//     std::array<unsigned char, 16> salt;
//     if (!runtime::fillSecureRandom(salt)) throw ...;   // the caller names its own failure
//
// Safe from any thread.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace platform::runtime {

// False when the source failed (it does not on a running Linux system).
[[nodiscard]] bool fillSecureRandom(std::span<unsigned char> bytes);

// `byteCount` secure random bytes as lower-case hex digits (twice as many), or nothing when the
// source failed.
std::optional<std::string> secureRandomHex(std::size_t byteCount);

}  // namespace platform::runtime
