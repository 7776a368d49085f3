#pragma once
// The emoji table of the app package ("emoji_unicode.csv"): one line per emoji class the
// classifier knows, the line number (from 0) being the class index and the second
// comma-separated field the emoji's Unicode scalar value in hexadecimal.
//
//     EmojiTable table = EmojiTable::read(Bundle::main());
//     std::string emojis = table.characters({3, 41, 7});   // "😊🙏😍"
//
// Lines that cannot give an emoji (empty, too few fields, not hexadecimal, not a Unicode scalar
// value) are kept in place so later lines keep their class index; looking them up gives nothing.
//
// A plain value; safe to copy between threads.

#include "Tovrenna/model/Bundle.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

class EmojiTable {
public:
    static constexpr std::string_view resourceName = "emoji_unicode";
    static constexpr std::string_view resourceType = "csv";

    EmojiTable() = default;

    // Reads the table from the package. A table that cannot be read is empty (the reader has
    // printed why), so every lookup gives nothing.
    static EmojiTable read(const Bundle& bundle);
    // The table from its text: line ends are normalised ("\r" to "\n", then "\n\n" pairs to one
    // "\n") before the text is split into lines and fields.
    static EmojiTable fromText(std::string_view text);

    std::size_t rowCount() const { return rows_.size(); }

    // The emoji of a class as UTF-8, or nothing for an index outside the table or a row that
    // names no valid scalar value.
    std::optional<std::string> emoji(std::int64_t classIndex) const;

    // The emojis of the first `limit` classes, in order, joined with nothing between them;
    // classes that give nothing are skipped.
    std::string characters(std::span<const std::int64_t> classIndices, std::size_t limit = 5) const;

private:
    std::vector<std::vector<std::string>> rows_;
};

// The scalar value written in `field`: an optional "+" or "-", then hexadecimal digits of either
// case, nothing else. Nothing for text of another form, a negative value, one above U+10FFFF, or
// a surrogate (U+D800...U+DFFF).
std::optional<char32_t> scalarFromHex(std::string_view field);

// `scalar` encoded as UTF-8 (one to four bytes). `scalar` must be a Unicode scalar value.
std::string utf8(char32_t scalar);

}  // namespace tovrenna
