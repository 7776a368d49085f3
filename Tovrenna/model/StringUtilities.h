#pragma once
// Small text helpers shared across the app: hashing, sign-in nonces, emoji images, durations
// and comma-separated tables. All pure and safe from any thread, except that randomNonce stops
// the program on a caller error or a failing random generator.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

// SHA-256 of the UTF-8 bytes, as 64 lower-case hexadecimal digits.
std::string sha256(std::string_view text);

// Fills `byte` with one secure random byte and returns 0, or returns the generator's non-zero
// failure status.
using SecureRandomByte = std::function<long(std::uint8_t& byte)>;

// The system's secure generator (the kernel's, platform/runtime/SecureRandom.h); fails with errno.
SecureRandomByte systemSecureRandomByte();

// `length` characters drawn uniformly from "0-9 A-Z (without W) a-z - . _": rounds of 16
// random bytes, a byte below 64 picking the character at that index and larger ones skipped.
// A length below 1 is a caller error and a generator failure leaves no safe way on: both stop
// the program with a message.
std::string randomNonce(int length, const SecureRandomByte& randomByte = systemSecureRandomByte());

// An emoji or short text drawn into an image of the given size, at a font of 0.8 times the height.
// There is no drawing surface here, so the image is its description plus an SVG rendering.
struct TextImage {
    std::string text;
    double width = 0;
    double height = 0;
    double fontPointSize = 0;

    // A self-contained SVG document; the text is escaped and invalid UTF-8 replaced.
    std::string svg() const;
    bool operator==(const TextImage&) const = default;
};

// Absent for the empty text and for a size that is not positive and finite (no image can have it).
std::optional<TextImage> textImage(std::string_view text, double width, double height);

// "mm:ss" with minutes that may pass 99: 65 -> "01:05", 600 -> "10:00", 6000 -> "100:00".
// A negative count reads as 0.
std::string minutesSecondsText(std::int64_t seconds);

// Split at every "\n" into rows and every "," into fields: no quoting, escaping or trimming. An
// empty line (a trailing one too) is a row holding one empty field.
std::vector<std::vector<std::string>> csvRows(std::string_view text);

// The items of a comma-separated list as entries store them ("Home, Park"): each trimmed, empty
// ones dropped.
std::vector<std::string> splitCommaList(std::string_view text);

}  // namespace tovrenna
