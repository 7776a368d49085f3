/*
 * Converts bytes to unpadded base64url text and back, taking bits most significant first; valueOf
 * inverts the alphabet table.
 */
#include "platform/device/Base64URL.h"

namespace platform::device {

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}
}  // namespace

std::string base64URLEncode(const std::vector<unsigned char>& bytes) {
    std::string out;
    // Rounds up to the exact unpadded length: 4 bytes give (16 + 2) / 3 = 6 characters.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned n = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[(n >> shift) & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // Eight bits fill two characters, the second ending in four zero bits: 0xFF becomes "_w".
    if (rest == 1) {
        const unsigned n = unsigned{bytes[i]} << 16;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
    } else if (rest == 2) {
        const unsigned n = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
    }
    return out;
}

std::optional<std::vector<unsigned char>> base64URLDecode(std::string_view text) {
    // Whole bytes leave 0, 2 or 3 characters over; a lone one carries six bits, too few for a
    // byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::vector<unsigned char> out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int v = valueOf(c);
        // Padding '=' and whitespace are refused here too.
        if (v < 0) return std::nullopt;
        // At most six unread bits wait here, so older bits can fall off the top of the unsigned
        // buffer.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

}  // namespace platform::device
