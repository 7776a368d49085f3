/*
 * Builds hashes, nonces, SVG images and split lists from plain values, with no state shared
 * between calls beyond the crypto library loaded on first use. sha256 and randomNonce end the
 * process through stop when they cannot give a usable result, while textImage answers an unusable
 * size with nothing. An image takes two steps: textImage checks the size and sets the font, then
 * svg renders it with number and escapeXML.
 */
#include "Tovrenna/model/StringUtilities.h"

#include "platform/runtime/Libcrypto.h"
#include "platform/runtime/SecureRandom.h"
#include "platform/text/Unicode.h"

#include <openssl/evp.h>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tovrenna {

using platform::runtime::libcrypto;  // loaded the first time this file needs it

namespace {

// abort need not flush open streams, so the message is pushed out first.
[[noreturn]] void stop(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

// to_chars ignores the locale, so the decimal mark is a point as SVG requires. The shortest form
// of a double takes at most 24 characters, which fits the buffer.
std::string number(double value) {
    std::array<char, 32> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return error == std::errc{} ? std::string(buffer.data(), end) : std::string("0");
}

// Text content for XML: markup characters escaped, and characters XML cannot hold at all
// (controls other than tab and line breaks, malformed UTF-8) replaced.
std::string escapeXML(std::string_view text) {
    // Normalising is the one way here to swap malformed bytes for U+FFFD; valid text stays as is.
    std::string clean = platform::text::isValidUTF8(text) ? std::string(text) : platform::text::nfc(text);
    std::string out;
    out.reserve(clean.size());
    // A single pass over the input, so ampersands added to the output are not escaped again.
    for (char c : clean) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Where char is signed, bytes of multi-byte UTF-8 characters are negative; without the
            // cast they would count as controls and be replaced.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') out += "\uFFFD";
            else out += c;
        }
    }
    return out;
}

}  // namespace

std::string sha256(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (libcrypto().EVP_Digest(text.data(), text.size(), digest.data(), &length, libcrypto().EVP_sha256(), nullptr) !=
        1)
        stop("SHA-256 is not available from OpenSSL");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 163 gives 163 >> 4 = 10, "a", then 163 & 15 = 3, "3".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0f];
    }
    return out;
}

SecureRandomByte systemSecureRandomByte() {
    return [](std::uint8_t& byte) -> long {
        // Cleared first so an error left by an earlier call is not reported as this one's.
        errno = 0;
        if (platform::runtime::fillSecureRandom({&byte, 1})) return 0;
        // Zero means success to the caller, so a failure that set no errno still needs a non-zero
        // status.
        return errno != 0 ? errno : -1;
    };
}

std::string randomNonce(int length, const SecureRandomByte& randomByte) {
    if (length < 1) stop("randomNonce needs a length of at least 1, got " + std::to_string(length));
    static constexpr std::string_view charset = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
    static_assert(charset.size() == 64);
    std::string result;
    result.reserve(static_cast<std::size_t>(length));
    // A quarter of all byte values are usable, so a round yields four characters on average and a
    // nonce of 32 takes roughly eight rounds.
    while (result.size() < static_cast<std::size_t>(length)) {
        std::array<std::uint8_t, 16> round{};
        for (std::uint8_t& byte : round)
            if (long status = randomByte(byte); status != 0)
                stop("Unable to generate nonce. SecRandomCopyBytes failed with OSStatus " + std::to_string(status));
        for (std::uint8_t byte : round) {
            if (result.size() == static_cast<std::size_t>(length)) break;
            // Byte 10 gives "A", 63 gives "_" and 64 is skipped. Each character matches exactly
            // one byte value, which keeps the draw even.
            if (byte < charset.size()) result += charset[byte];
        }
    }
    return result;
}

std::string TextImage::svg() const {
    const std::string w = number(width), h = number(height);
    // By default y names the text's baseline, which at 0 would put the letters above the visible
    // area; text-before-edge hangs them below it.
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + w + R"(" height=")" + h + R"(" viewBox="0 0 )" + w +
           " " + h + R"("><text x="0" y="0" dominant-baseline="text-before-edge" font-family="system-ui" font-size=")" +
           number(fontPointSize) + R"(">)" + escapeXML(text) + "</text></svg>";
}

std::optional<TextImage> textImage(std::string_view text, double width, double height) {
    if (text.empty()) return std::nullopt;
    // NaN fails every comparison, so the size tests alone would let it through; isfinite catches
    // it.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return std::nullopt;
    return TextImage{.text = std::string(text), .width = width, .height = height, .fontPointSize = 0.8 * height};
}

std::string minutesSecondsText(std::int64_t seconds) {
    // Must precede the division: -65 would give minutes -1 and rest -5, printed as "0-1:0-5".
    if (seconds < 0) seconds = 0;
    const std::int64_t minutes = seconds / 60, rest = seconds % 60;
    // Below 600 seconds the minutes have one digit and need a zero: 599 becomes "09:59".
    return (seconds < 600 ? "0" : "") + std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

std::vector<std::vector<std::string>> csvRows(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    auto split = [](std::string_view line, char separator, auto&& each) {
        for (std::size_t start = 0;;) {
            std::size_t end = line.find(separator, start);
            // Called before the end test, so the piece after the last separator is delivered even
            // when empty: "a," gives "a" and "".
            each(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos) return;
            start = end + 1;
        }
    };
    split(text, '\n', [&](std::string_view line) {
        // The reference stays valid because no row is added until this line's fields are done.
        auto& row = rows.emplace_back();
        split(line, ',', [&](std::string_view field) { row.emplace_back(field); });
    });
    return rows;
}

std::vector<std::string> splitCommaList(std::string_view rest) {
    std::vector<std::string> parts;
    while (true) {
        auto comma = rest.find(',');
        std::string part = platform::text::trimmed(rest.substr(0, comma));
        if (!part.empty()) parts.push_back(std::move(part));
        // Leaving here matters: npos + 1 wraps to 0, so nothing would be removed and the loop
        // would never end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return parts;
}

}  // namespace tovrenna
