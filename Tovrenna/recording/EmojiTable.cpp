/*
 * Turns a CSV text into rows and answers lookups of an emoji by row number. The text goes through
 * normalisedLineEnds and csvRows once, and the fields stay as strings; a lookup then parses its
 * field with scalarFromHex and encodes it with utf8. A row that cannot be parsed therefore costs
 * only its own lookup.
 */
#include "Tovrenna/recording/EmojiTable.h"

#include "Tovrenna/model/StringUtilities.h"
#include "platform/text/NumberParsing.h"

namespace tovrenna {

namespace {

// Works in two passes: "\r\n" first becomes "\n\n" and then one "\n". A blank line in such text
// survives, since "\r\n\r\n" turns into four "\n" and then two.
std::string normalisedLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) out += c == '\r' ? '\n' : c;
    std::string collapsed;
    collapsed.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        collapsed += out[i];
        if (out[i] == '\n' && i + 1 < out.size() && out[i + 1] == '\n') ++i;  // drop the pair's second
    }
    return collapsed;
}

}  // namespace

EmojiTable EmojiTable::read(const Bundle& bundle) {
    auto text = readBundleTextFile(resourceName, resourceType, bundle);
    if (!text) return {};
    return fromText(*text);
}

EmojiTable EmojiTable::fromText(std::string_view text) {
    EmojiTable table;
    table.rows_ = csvRows(normalisedLineEnds(text));
    return table;
}

std::optional<std::string> EmojiTable::emoji(std::int64_t classIndex) const {
    // The sign is tested first, so the cast to unsigned only meets values it leaves unchanged.
    if (classIndex < 0 || static_cast<std::uint64_t>(classIndex) >= rows_.size()) return std::nullopt;
    const auto& row = rows_[static_cast<std::size_t>(classIndex)];
    if (row.size() < 2 || row[1].empty()) return std::nullopt;
    auto scalar = scalarFromHex(row[1]);
    if (!scalar) return std::nullopt;
    return utf8(*scalar);
}

std::string EmojiTable::characters(std::span<const std::int64_t> classIndices, std::size_t limit) const {
    std::string out;
    // The limit counts classes looked at, not emojis found: if one of the first five gives
    // nothing, the result holds four.
    for (std::size_t i = 0; i < classIndices.size() && i < limit; ++i)
        if (auto character = emoji(classIndices[i])) out += *character;
    return out;
}

std::optional<char32_t> scalarFromHex(std::string_view field) {
    bool negative = false;
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    auto value = platform::text::parseHex(field);
    if (!value) return std::nullopt;
    // "-0" passes as zero; other negative values are refused.
    if (negative && *value != 0) return std::nullopt;
    if (*value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(*value);
}

std::string utf8(char32_t scalar) {
    std::string out;
    auto byte = [&](std::uint32_t b) { out += static_cast<char>(static_cast<unsigned char>(b)); };
    const auto c = static_cast<std::uint32_t>(scalar);
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        // U+1F60A, for example, gives F0 9F 98 8A.
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace tovrenna
