/*
 * Works on UTF-8 text along two paths. Normalisation and case mapping convert to ICU's UTF-16
 * strings, let ICU do the work and convert back. Validation, trimming and grapheme splitting read
 * the UTF-8 bytes in place, so their positions are byte offsets into the input. Grapheme counting
 * and splitting both build on one boundary list.
 */
#include "platform/text/Unicode.h"

#include "platform/text/detail/IcuBridge.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace platform::text {

namespace {

icu::Locale icuLocale(const Locale& locale) { return icu::Locale(locale.identifier().c_str()); }

// The language-neutral root locale, for mappings that must not depend on the user.
icu::Locale rootLocale() { return icu::Locale::getRoot(); }

// Byte offsets of the grapheme boundaries, first 0 and last text.size().
std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
    // The 0 is there from the start, so n clusters give n + 1 entries; empty text gives just {0},
    // hence no clusters.
    std::vector<std::size_t> boundaries{0};
    if (text.empty()) return boundaries;
    UErrorCode status = U_ZERO_ERROR;
    // A break iterator is costly to build from its rules; clones of one prototype are cheap.
    static const std::unique_ptr<const icu::BreakIterator> prototype(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Each call iterates on its own clone, because a break iterator holds its text and position;
    // the shared prototype is only read.
    std::unique_ptr<icu::BreakIterator> iterator(prototype ? prototype->clone() : nullptr);
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    // Without an iterator or an opened text, the whole input counts as one cluster.
    if (!iterator || U_FAILURE(status)) {
        utext_close(utext);
        boundaries.push_back(text.size());
        return boundaries;
    }
    iterator->setText(utext, status);
    // Iteration starts at offset 0, which is already in the list. For "éa" with a two-byte "é",
    // next() gives 2 and 3, so the list is {0, 2, 3}.
    for (int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next())
        boundaries.push_back(static_cast<std::size_t>(at));
    utext_close(utext);
    if (boundaries.back() != text.size()) boundaries.push_back(text.size());
    return boundaries;
}

}  // namespace

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < length;) {
        UChar32 c;
        // U8_NEXT moves at past the sequence it read and sets c negative when that sequence is
        // ill-formed.
        U8_NEXT(bytes, at, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString normalized = normalizer->normalize(detail::toUnicode(text), status);
    if (U_FAILURE(status)) return std::string(text);
    return detail::toUTF8(normalized);
}

std::string lowercased(std::string_view text) { return detail::toUTF8(detail::toUnicode(text).toLower(rootLocale())); }

std::string lowercased(std::string_view text, const Locale& locale) {
    return detail::toUTF8(detail::toUnicode(text).toLower(icuLocale(locale)));
}

std::string uppercased(std::string_view text) { return detail::toUTF8(detail::toUnicode(text).toUpper(rootLocale())); }

std::string uppercased(std::string_view text, const Locale& locale) {
    return detail::toUTF8(detail::toUnicode(text).toUpper(icuLocale(locale)));
}

std::string capitalized(std::string_view text) {
    // With a null break iterator ICU finds the word boundaries itself, by the rules of the given
    // locale.
    return detail::toUTF8(detail::toUnicode(text).toTitle(nullptr, rootLocale()));
}

std::string capitalized(std::string_view text, const Locale& locale) {
    return detail::toUTF8(detail::toUnicode(text).toTitle(nullptr, icuLocale(locale)));
}

std::string trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // Malformed bytes end the scan just as a letter does, so they stay in the result
        // unchanged.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // Passing start as the lower limit keeps the backward scan out of the leading blanks; for
        // an all-blank text start equals length, this loop never runs and the result is empty.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::size_t graphemeCount(std::string_view text) { return graphemeBoundaries(text).size() - 1; }

std::vector<std::string> graphemes(std::string_view text) {
    auto boundaries = graphemeBoundaries(text);
    std::vector<std::string> clusters;
    clusters.reserve(boundaries.size() - 1);
    for (std::size_t i = 1; i < boundaries.size(); ++i)
        clusters.emplace_back(text.substr(boundaries[i - 1], boundaries[i] - boundaries[i - 1]));
    return clusters;
}

}  // namespace platform::text
