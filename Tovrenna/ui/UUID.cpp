/*
 * Fills buffers with random bytes and turns each run of 16 into identifier text. The single and
 * batch calls share the same two helpers.
 */
#include "Tovrenna/ui/UUID.h"

#include "platform/runtime/SecureRandom.h"

#include <algorithm>
#include <array>
#include <random>

namespace tovrenna {

namespace {

void randomBytes(unsigned char* bytes, std::size_t count) {
    // A failed draw is replaced in full: the loop overwrites the whole range, one device value per
    // byte.
    if (platform::runtime::fillSecureRandom({bytes, count})) return;
    std::random_device device;
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(device());
}

std::string uuidText(unsigned char* bytes) {
    // Both edits change the caller's buffer. They keep the random low bits: 0xAB becomes 0x4B
    // here, and 0xFF becomes 0xBF below.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace

std::string makeUUIDString() {
    std::array<unsigned char, 16> bytes{};
    randomBytes(bytes.data(), bytes.size());
    return uuidText(bytes.data());
}

std::vector<std::string> makeUUIDStrings(std::size_t count) {
    std::vector<std::string> ids;
    ids.reserve(count);
    // A bounded draw at a time, so the byte count always fits the random source's int.
    constexpr std::size_t perDraw = 4096;
    // Each round reuses this buffer: 10000 identifiers take draws of 4096, 4096 and 1808. A count
    // of zero draws nothing.
    std::vector<unsigned char> bytes(16 * std::min(count, perDraw));
    for (std::size_t done = 0; done < count;) {
        const std::size_t now = std::min(count - done, perDraw);
        randomBytes(bytes.data(), 16 * now);
        for (std::size_t i = 0; i < now; ++i) ids.push_back(uuidText(bytes.data() + 16 * i));
        done += now;
    }
    return ids;
}

}  // namespace tovrenna
