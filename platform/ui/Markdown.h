#pragma once
// Inline Markdown of localised texts: **bold**, *italic* (also with underscores), ***both***,
// `code`, ~~struck~~ and [label](address) links; a backslash makes the next punctuation plain.
// Block syntax (headings, lists, quotes) is not read: those characters stay as they are, as
// does any delimiter without its partner.
//
// A text given as a localisation key is read as Markdown once looked up (a text shown verbatim
// never is), as the platform does. A link is live only when its address is http, https, mailto
// or tel; any other address leaves the label as plain text.

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

struct TextRun {
    std::string text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool strikethrough = false;
    std::string link;  // empty: not a link
    bool operator==(const TextRun&) const = default;
};

// The runs of `source`, adjacent runs of the same look merged. Never throws.
std::vector<TextRun> parseInlineMarkdown(std::string_view source);
// True when the runs carry any look or link (plain text needs no runs).
bool hasStyle(const std::vector<TextRun>& runs);
// The text a person reads: the runs' texts joined.
std::string plainText(const std::vector<TextRun>& runs);
// http:, https:, mailto: or tel: (scheme letters in any case), nothing else.
bool isOpenableLink(std::string_view address);

}  // namespace platform::ui
