/*
 * Fills a buffer from the kernel's random source, asking again until it is full, and spells such
 * bytes as hex.
 */
#include "platform/runtime/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace platform::runtime {

bool fillSecureRandom(std::span<unsigned char> bytes) {
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        // A call may fill only part of the buffer, so `got` moves on; one interrupted by a signal
        // is simply retried.
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            return false;
    }
    return true;
}

std::optional<std::string> secureRandomHex(std::size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    if (!fillSecureRandom(bytes)) return std::nullopt;
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * byteCount);
    for (unsigned char b : bytes) {
        // High half first: 0x3f gives "3f".
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

}  // namespace platform::runtime
