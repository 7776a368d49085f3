/*
 * Turns inline Markdown into styled runs, reading from left to right and recursing into what
 * delimiters enclose. parseInlineMarkdown starts a Parser on an empty run list; parse collects
 * plain characters and offers each opening delimiter to link or emphasis, which call parse again
 * on the inner text with a changed style. Every level appends to the same list through emit, so
 * pending plain text must be flushed before a styled piece is added, or the pieces would come out
 * in the wrong order.
 */
#include "platform/ui/Markdown.h"

#include <cctype>
#include <utility>

namespace platform::ui {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Bytes of 0x80 and above count as word characters, so an underscore beside a letter such as é is
// inside a word. The cast matters because std::isalnum is undefined for negative values.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || (static_cast<unsigned char>(c) & 0x80); }
bool isPunct(char c) { return std::ispunct(static_cast<unsigned char>(c)) != 0; }

// Nesting beyond this is read as plain text: hostile input cannot make the parser recurse
// without end.
constexpr int maxDepth = 16;

class Parser {
public:
    explicit Parser(std::vector<TextRun>& out) : out_(out) {}

    void parse(std::string_view s, TextRun style, int depth) {
        std::string plain;
        auto flush = [&] {
            if (!plain.empty()) emit(style, std::exchange(plain, {}));
        };
        std::size_t i = 0;
        while (i < s.size()) {
            char c = s[i];
            // Tested before the delimiters, so an escaped one cannot open a span. A backslash
            // before a letter, or at the end of the text, stays in the output.
            if (c == '\\' && i + 1 < s.size() && isPunct(s[i + 1])) {
                plain += s[i + 1];
                i += 2;
                continue;
            }
            if (depth < maxDepth) {
                if (c == '`') {
                    std::size_t close = s.find('`', i + 1);
                    // An empty pair of backticks is no code span: the first is kept as plain text
                    // and the second may still open one, so ``a` gives a plain backtick and then a
                    // as code.
                    if (close != std::string_view::npos && close > i + 1) {
                        flush();
                        TextRun code = style;
                        code.code = true;
                        emit(code, std::string(s.substr(i + 1, close - i - 1)));
                        i = close + 1;
                        continue;
                    }
                } else if (c == '[') {
                    // link and emphasis flush only once they are sure of a match, so a return of 0
                    // leaves both the output and the pending text untouched.
                    if (std::size_t used = link(s, i, style, depth, flush)) {
                        i += used;
                        continue;
                    }
                } else if (c == '*' || c == '_' || c == '~') {
                    if (std::size_t used = emphasis(s, i, style, depth, flush)) {
                        i += used;
                        continue;
                    }
                    // An unmatched run of delimiters is plain text as a whole.
                    std::size_t run = i;
                    while (run < s.size() && s[run] == c) ++run;
                    plain.append(s.substr(i, run - i));
                    i = run;
                    continue;
                }
            }
            plain += c;
            ++i;
        }
        flush();
    }

private:
    void emit(const TextRun& style, std::string text) {
        if (text.empty()) return;
        // Joins text to the previous run when the look is the same: [a](x)b has no openable
        // address, so a and b end up as one run, ab.
        if (!out_.empty()) {
            TextRun& last = out_.back();
            if (last.bold == style.bold && last.italic == style.italic && last.code == style.code &&
                last.strikethrough == style.strikethrough && last.link == style.link) {
                last.text += text;
                return;
            }
        }
        TextRun r = style;
        r.text = std::move(text);
        out_.push_back(std::move(r));
    }

    // [label](address): the bytes used, or 0 when this is no link.
    template <class Flush>
    std::size_t link(std::string_view s, std::size_t i, const TextRun& style, int depth, Flush& flush) {
        // Brackets are counted so that a label may hold brackets of its own: in [a[b]c](x) the
        // count goes 1, 2, 1, 0 and the last bracket closes the label.
        int nesting = 0;
        std::size_t close = std::string_view::npos;
        for (std::size_t k = i; k < s.size(); ++k) {
            if (s[k] == '\\') {
                ++k;
                continue;
            }
            if (s[k] == '[') ++nesting;
            if (s[k] == ']' && --nesting == 0) {
                close = k;
                break;
            }
        }
        if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != '(') return 0;
        int parens = 0;
        std::size_t end = std::string_view::npos;
        for (std::size_t k = close + 1; k < s.size(); ++k) {
            if (s[k] == '(') ++parens;
            if (s[k] == ')' && --parens == 0) {
                end = k;
                break;
            }
        }
        if (end == std::string_view::npos) return 0;
        // For [a](x) close is 2 and end is 5, so this takes 1 byte from position 4, and the
        // function returns 6, the whole length.
        std::string_view target = s.substr(close + 2, end - close - 2);
        while (!target.empty() && isSpace(target.front())) target.remove_prefix(1);
        while (!target.empty() && isSpace(target.back())) target.remove_suffix(1);
        if (target.size() >= 2 && target.front() == '<' && target.back() == '>') target = target.substr(1, target.size() - 2);
        // A title after the address ("[a](https://x "Title")) is not shown.
        if (auto space = target.find_first_of(" \t"); space != std::string_view::npos) target = target.substr(0, space);
        flush();
        TextRun inner = style;
        // An address that may not be opened leaves link as it came from style, so the label shows
        // as ordinary text, or keeps the link around it when nested.
        if (isOpenableLink(target)) inner.link = std::string(target);
        parse(s.substr(i + 1, close - i - 1), inner, depth + 1);
        return end + 1 - i;
    }

    // *x*, **x**, ***x***, _x_, __x__, ~~x~~: the bytes used, or 0 when unmatched.
    template <class Flush>
    std::size_t emphasis(std::string_view s, std::size_t i, const TextRun& style, int depth, Flush& flush) {
        char d = s[i];
        std::size_t n = 0;
        while (i + n < s.size() && s[i + n] == d) ++n;
        if (d == '~' ? n != 2 : n > 3) return 0;
        // An opener touches the text after it; an underscore inside a word is plain.
        if (i + n >= s.size() || isSpace(s[i + n])) return 0;
        if (d == '_' && i > 0 && isWordChar(s[i - 1])) return 0;
        // The closer: a run of exactly n of the same delimiter that touches the text before it.
        std::size_t k = i + n;
        while (k < s.size()) {
            if (s[k] == '\\') {
                k += 2;
                continue;
            }
            if (s[k] == '`') {  // code spans are opaque
                std::size_t close = s.find('`', k + 1);
                if (close != std::string_view::npos) {
                    k = close + 1;
                    continue;
                }
            }
            if (s[k] != d) {
                ++k;
                continue;
            }
            std::size_t m = 0;
            while (k + m < s.size() && s[k + m] == d) ++m;
            bool touches = !isSpace(s[k - 1]);
            bool wordAfter = k + m < s.size() && isWordChar(s[k + m]);
            // In **a*b** the opener has n = 2; the single star at 3 has m = 1 and is passed over,
            // and the pair at 5 matches, so a*b is parsed inside and 7 bytes are used.
            if (m == n && touches && !(d == '_' && wordAfter)) {
                flush();
                TextRun inner = style;
                if (d == '~') {
                    inner.strikethrough = true;
                } else {
                    // One delimiter gives italic, two bold, three both.
                    if (n != 2) inner.italic = true;
                    if (n >= 2) inner.bold = true;
                }
                parse(s.substr(i + n, k - i - n), inner, depth + 1);
                return k + m - i;
            }
            k += m;
        }
        return 0;
    }

    std::vector<TextRun>& out_;
};

}  // namespace

std::vector<TextRun> parseInlineMarkdown(std::string_view source) {
    std::vector<TextRun> runs;
    Parser(runs).parse(source, TextRun{}, 0);
    return runs;
}

bool hasStyle(const std::vector<TextRun>& runs) {
    for (const auto& r : runs)
        if (r.bold || r.italic || r.code || r.strikethrough || !r.link.empty()) return true;
    return false;
}

std::string plainText(const std::vector<TextRun>& runs) {
    std::string out;
    for (const auto& r : runs) out += r.text;
    return out;
}

bool isOpenableLink(std::string_view address) {
    auto colon = address.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    for (char c : address.substr(0, colon)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view rest = address.substr(colon + 1);
    // The two slashes alone are not enough: an address needs at least one character after them,
    // and mailto or tel at least one after the colon.
    if (scheme == "http" || scheme == "https") return rest.starts_with("//") && rest.size() > 2;
    if (scheme == "mailto" || scheme == "tel") return !rest.empty();
    return false;
}

}  // namespace platform::ui
