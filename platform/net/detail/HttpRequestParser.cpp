/*
 * Turns bytes that arrive in pieces of any size into one request, through a state machine whose
 * stage picks the reader for the next bytes. The head gathers in head_ and is read line by line;
 * its closing blank line makes finishHead() choose between no body, a counted body and a chunked
 * one. Body bytes go straight into request_.body, and finishBody() completes the request and adds
 * a posted form's fields to the query's parameters. Bad input does not throw: helpers return
 * nothing or false, and refuse() sets a stage that stops the reading loops.
 */
#include "platform/net/detail/HttpRequestParser.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace platform::net::http::detail {

namespace {

constexpr std::size_t npos = std::string_view::npos;
// A chunk-size line is a hex number and extensions nobody reads; this is ample for either.
constexpr std::size_t maxChunkSizeLine = 1024;
// Stands for "too large to represent": the number readers below stop here instead of wrapping
// round to a small value that would pass a limit check.
constexpr std::size_t saturated = std::numeric_limits<std::size_t>::max();

// The test for zero is needed because strchr also finds the string's terminating NUL, which would
// make a NUL byte a token character.
bool isTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
           (u != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool isToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar); }

// Control characters other than a tab: a bare CR, a NUL, a line feed inside a line.
bool isControl(char c) {
    // Through unsigned char, bytes from 0x80 up count as large values, not negative ones, so UTF-8
    // text is not taken for control characters.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7f;
}

bool hasControl(std::string_view s) { return std::any_of(s.begin(), s.end(), isControl); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == npos) return {};
    // A first non-blank character exists here, so the search for the last one succeeds too: "  a b
    // " gives first 2 and last 4, hence length 3.
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Two strings are equal when neither sorts before the other, which keeps this in step with the
    // ordering used by CaseInsensitiveLess.
    return a.size() == b.size() && !CaseInsensitiveLess{}(a, b) && !CaseInsensitiveLess{}(b, a);
}

// Whether a comma-separated header value ("keep-alive, Upgrade") holds `token`.
bool listHas(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (equalsIgnoringCase(trimmed(list.substr(0, comma)), token)) return true;
        if (comma == npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// Digits only; a number too large for size_t saturates (it is over any limit anyway).
std::optional<std::size_t> parseContentLength(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::size_t>(c - '0');
        // The test is made before multiplying, so nothing overflows. With a 64-bit size_t,
        // 18446744073709551615 is still computed exactly, while a last digit of 6 saturates. Later
        // digits leave a saturated value as it is, yet a later non-digit still rejects the text.
        value = value > (saturated - digit) / 10 ? saturated : value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both hex digits must lie inside the text: "%2" has i + 2 equal to its size and is
            // refused, whereas "%2F" passes and gives 2 * 16 + 15 = 47, a slash.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            // Just a literal '+' becomes a space; an escaped "%2B" went through the branch above
            // and stays a plus sign.
            out += plusIsSpace && c == '+' ? ' ' : c;
        }
    }
    return out;
}

bool appendFormParams(std::string_view text, Params& params) {
    while (!text.empty()) {
        const auto amp = text.find('&');
        const std::string_view part = text.substr(0, amp);
        // The text moves on before the part is examined, so skipping an empty part, as in
        // "a=1&&b=2", cannot loop for ever.
        text.remove_prefix(amp == npos ? text.size() : amp + 1);
        if (part.empty()) continue;
        const auto eq = part.find('=');
        // Decoding comes after splitting, so an escaped "%26" or "%3D" ends up inside a name or
        // value instead of separating them.
        auto name = percentDecode(part.substr(0, eq), true);
        auto value = percentDecode(eq == npos ? std::string_view() : part.substr(eq + 1), true);
        if (!name || !value) return false;
        params.emplace(std::move(*name), std::move(*value));
    }
    return true;
}

RequestParser::RequestParser(ParserLimits limits) : limits_(limits) {}

// Assigning a fresh parser puts each field back to its initial value, so a new field needs only an
// initialiser in the class to be covered. The limits are the one thing carried over.
void RequestParser::reset() { *this = RequestParser(limits_); }

Request RequestParser::takeRequest() { return std::move(request_); }

// Returns void so that callers can write "return refuse(...)" and leave at once. From then on
// feed() takes nothing.
void RequestParser::refuse(int status) {
    stage_ = Stage::refused;
    refusal_ = status;
}

std::size_t RequestParser::feed(std::string_view input) {
    switch (stage_) {
    case Stage::head: return feedHead(input);
    case Stage::body: return chunked_ ? feedChunkedBody(input) : feedLengthBody(input);
    case Stage::complete:
    case Stage::refused: break;
    }
    // A finished or refused parser reports 0 bytes taken, so a loop that watches only the input
    // would not advance; it must check stage() as well.
    return 0;
}

std::size_t RequestParser::feedHead(std::string_view input) {
    const std::size_t before = head_.size();
    // head_ never grows past maxHeadBytes because of this minimum, which also keeps the
    // subtraction from wrapping on the next call.
    const std::size_t taken = std::min(input.size(), limits_.maxHeadBytes - before);
    head_.append(input.data(), taken);
    // Bytes before `before` held no line end past lineStart_, so the search resumes there.
    std::size_t searchFrom = before;
    while (stage_ == Stage::head) {
        const auto lineEnd = head_.find('\n', searchFrom);
        if (lineEnd == npos) break;
        std::string_view line(head_.data() + lineStart_, lineEnd - lineStart_);
        lineStart_ = searchFrom = lineEnd + 1;
        if (line.empty() || line.back() != '\r') {
            refuse(400);  // a line feed without its carriage return
            break;
        }
        line.remove_suffix(1);
        // This may reach finishHead(), which empties head_ and leaves `line` dangling; only the
        // saved positions may be used afterwards.
        readLine(line);
        // head_ may hold bytes copied from beyond the head, so the count stops at the line end,
        // relative to this input. With 10 bytes held before and the last line feed at index 17, 8
        // bytes are reported and the caller offers the rest again as body.
        if (stage_ == Stage::body || stage_ == Stage::complete) return lineEnd + 1 - before;
    }
    // Reached with a full head and no closing blank line, when no further byte could be accepted.
    if (stage_ == Stage::head && head_.size() == limits_.maxHeadBytes) {
        if (sawRequestLine_) {
            refuse(431);
        } else {
            // The request line alone fills the head: too long a target, or no request line at all.
            const std::string_view partial(head_.data() + lineStart_, head_.size() - lineStart_);
            const auto space = partial.find(' ');
            const auto target = space == npos ? std::string_view() : partial.substr(space + 1);
            // With the default limits, "GET /aaa..." filling 16384 bytes has a 16380-byte target,
            // above 8192, so the answer is 414. Without a space the target counts as empty and the
            // answer is 400.
            refuse(target.substr(0, target.find(' ')).size() > limits_.maxTargetBytes ? 414 : 400);
        }
    }
    return taken;
}

void RequestParser::readLine(std::string_view line) {
    if (!sawRequestLine_) {
        // Skipped blank lines stay in head_ and so count towards maxHeadBytes, which bounds how
        // many can be sent.
        if (!line.empty()) readRequestLine(line);  // blank lines before a request are skipped
    } else if (line.empty()) {
        finishHead();
    } else {
        readHeaderLine(line);
    }
}

void RequestParser::readRequestLine(std::string_view line) {
    // A tab is tested separately because isControl() lets it through for header values.
    if (std::any_of(line.begin(), line.end(), [](char c) { return isControl(c) || c == '\t'; })) return refuse(400);
    const auto methodEnd = line.find(' ');
    if (methodEnd == npos || !isToken(line.substr(0, methodEnd))) return refuse(400);
    const std::string_view rest = line.substr(methodEnd + 1);
    const auto targetEnd = rest.find(' ');
    const std::string_view target = rest.substr(0, targetEnd);
    // Checked before the version is looked at, so an overlong target is answered 414 even when the
    // rest of the line is malformed.
    if (target.size() > limits_.maxTargetBytes) return refuse(414);
    if (targetEnd == npos) return refuse(400);
    const std::string_view version = rest.substr(targetEnd + 1);
    // The exact length also catches extra spaces: "GET / HTTP/1.1 " leaves a 9-character version
    // and is refused.
    if (version.size() != 8 || version.substr(0, 7) != "HTTP/1." || version[7] < '0' || version[7] > '9')
        return refuse(400);
    // Only origin-form: no absolute address, no "*", no authority.
    if (target.empty() || target[0] != '/') return refuse(400);

    const auto queryStart = target.find('?');
    auto path = percentDecode(target.substr(0, queryStart), false);
    // An escaped "%00" passes the control check on the raw line, so a NUL has to be looked for
    // again once the path is decoded.
    if (!path || path->find('\0') != std::string::npos) return refuse(400);
    if (queryStart != npos && !appendFormParams(target.substr(queryStart + 1), request_.params)) return refuse(400);

    request_.method = std::string(line.substr(0, methodEnd));
    request_.path = std::move(*path);
    minorVersion_ = version[7] - '0';
    sawRequestLine_ = true;
}

void RequestParser::readHeaderLine(std::string_view line) {
    // A line starting with white space continues the previous one (obsolete folding): refused.
    if (line[0] == ' ' || line[0] == '\t') return refuse(400);
    const auto colon = line.find(':');
    // A space before the colon leaves the name with a character that is not a token's.
    if (colon == npos || !isToken(line.substr(0, colon))) return refuse(400);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (hasControl(value)) return refuse(400);
    request_.headers.emplace(std::string(line.substr(0, colon)), std::string(value));
}

void RequestParser::finishHead() {
    const Headers& headers = request_.headers;
    bool close = false, keepAlive = false;
    for (auto [it, end] = headers.equal_range("Connection"); it != end; ++it) {
        close = close || listHas(it->second, "close");
        keepAlive = keepAlive || listHas(it->second, "keep-alive");
    }
    // "close" wins over "keep-alive". Without either, HTTP/1.1 keeps the connection and HTTP/1.0
    // does not.
    keepAlive_ = !close && (minorVersion_ > 0 || keepAlive);
    for (auto [it, end] = headers.equal_range("Expect"); it != end; ++it)
        expectsContinue_ = expectsContinue_ || equalsIgnoringCase(it->second, "100-continue");

    const auto encodings = headers.equal_range("Transfer-Encoding");
    if (encodings.first != encodings.second) {
        // Only "chunked" alone: another coding would have to be undone, and two would be ambiguous.
        if (std::next(encodings.first) != encodings.second || !equalsIgnoringCase(encodings.first->second, "chunked"))
            return refuse(400);
        chunked_ = true;
    }
    std::optional<std::size_t> length;
    for (auto [it, end] = headers.equal_range("Content-Length"); it != end; ++it) {
        const auto value = parseContentLength(it->second);
        // Repeated lengths are accepted if they agree: 5 and 5 pass, 5 and 6 are refused, and so
        // is a single "5, 5", since a comma is not a digit.
        if (!value || (length && *length != *value)) return refuse(400);
        length = value;
    }
    // Both framings at once is how one request is smuggled inside another: never guess.
    if (chunked_ && length) return refuse(400);

    // A chunked body has no total to compare with maxBodyBytes yet; readChunkSize() checks each
    // chunk as it is announced.
    if (chunked_) {
        stage_ = Stage::body;
        chunkState_ = ChunkState::sizeLine;
    } else if (length && *length > limits_.maxBodyBytes) {
        refuse(413);
    } else if (length && *length > 0) {
        stage_ = Stage::body;
        bodyRemaining_ = *length;
    } else {
        // With no framing header, or a length of 0, the request is complete without waiting for
        // another feed().
        finishBody();
    }
    head_ = std::string();  // the head's text is no longer needed; its values were copied
}

std::size_t RequestParser::feedLengthBody(std::string_view input) {
    // Bytes beyond the announced length are left with the caller, as they belong to the next
    // request.
    const std::size_t taken = std::min(bodyRemaining_, input.size());
    request_.body.append(input.data(), taken);
    bodyRemaining_ -= taken;
    if (bodyRemaining_ == 0) finishBody();
    return taken;
}

// Gathers a line in line_ across calls and moves `used` past what it took. An empty result means
// either that more input is needed or that the request was refused; the stage tells which.
std::optional<std::string> RequestParser::takeLine(std::string_view input, std::size_t& used, std::size_t maxLength,
                                                   int tooLongStatus) {
    const auto lineEnd = input.find('\n', used);
    const std::size_t end = lineEnd == npos ? input.size() : lineEnd + 1;
    // The 2 allows for the CRLF, and the test precedes the append, so line_ stays within the limit
    // even if no line end comes. A maxLength of 0 therefore accepts nothing but a bare CRLF.
    if (line_.size() + (end - used) > maxLength + 2) {
        refuse(tooLongStatus);
        used = input.size();
        return std::nullopt;
    }
    line_.append(input.data() + used, end - used);
    used = end;
    if (lineEnd == npos) return std::nullopt;
    // The carriage return is sought in line_, not in the input, since it may have come with an
    // earlier call.
    if (line_.size() < 2 || line_[line_.size() - 2] != '\r') {
        refuse(400);
        return std::nullopt;
    }
    line_.resize(line_.size() - 2);
    if (hasControl(line_)) {
        refuse(400);
        return std::nullopt;
    }
    return std::exchange(line_, std::string());
}

std::size_t RequestParser::feedChunkedBody(std::string_view input) {
    std::size_t used = 0;
    // Each pass takes at least one byte, so the loop ends. "5\r\nhello\r\n0\r\n\r\n" goes through
    // sizeLine, data, dataEnd, sizeLine and trailers, using 3, 5, 2, 3 and 2 bytes.
    while (stage_ == Stage::body && used < input.size()) {
        switch (chunkState_) {
        case ChunkState::sizeLine:
            if (auto line = takeLine(input, used, maxChunkSizeLine, 400)) readChunkSize(*line);
            break;
        case ChunkState::data: {
            const std::size_t taken = std::min(bodyRemaining_, input.size() - used);
            request_.body.append(input.data() + used, taken);
            used += taken;
            bodyRemaining_ -= taken;
            if (bodyRemaining_ == 0) chunkState_ = ChunkState::dataEnd;
            break;
        }
        case ChunkState::dataEnd:
            if (auto line = takeLine(input, used, 0, 400)) chunkState_ = ChunkState::sizeLine;
            break;
        case ChunkState::trailers: {
            // The inner minimum prevents wrapping: a first trailer of exactly maxHeadBytes adds 2
            // more for its CRLF, taking trailerBytes_ past the limit. The budget is then 0 and
            // only the closing blank line still fits.
            const std::size_t budget = limits_.maxHeadBytes - std::min(trailerBytes_, limits_.maxHeadBytes);
            auto line = takeLine(input, used, budget, 431);
            if (!line) break;
            if (line->empty()) {
                finishBody();
            } else {
                // Trailers are read to find the body's end and dropped; they must still be fields.
                const auto colon = line->find(':');
                if ((*line)[0] == ' ' || (*line)[0] == '\t' || colon == npos ||
                    !isToken(std::string_view(*line).substr(0, colon)))
                    refuse(400);
                trailerBytes_ += line->size() + 2;
            }
            break;
        }
        }
    }
    return used;
}

void RequestParser::readChunkSize(std::string_view line) {
    std::size_t digits = 0, size = 0;
    for (; digits < line.size() && hexValue(line[digits]) >= 0; ++digits) {
        const auto digit = static_cast<std::size_t>(hexValue(line[digits]));
        // Saturates like parseContentLength(), in base 16: "1A;x=y" gives 1 * 16 + 10 = 26 and
        // stops at the semicolon.
        size = size > (saturated - digit) / 16 ? saturated : size * 16 + digit;
    }
    if (digits == 0) return refuse(400);
    const std::string_view rest = trimmed(line.substr(digits));
    if (!rest.empty() && rest[0] != ';') return refuse(400);  // extensions are ignored
    // Compares with the room left instead of adding, as a saturated size would overflow a sum.
    // With a limit of 8388608 and 8388600 bytes held, a chunk of 9 exceeds the 8 left and is
    // answered 413.
    if (size > limits_.maxBodyBytes - request_.body.size()) return refuse(413);
    if (size == 0) {
        chunkState_ = ChunkState::trailers;
    } else {
        bodyRemaining_ = size;
        chunkState_ = ChunkState::data;
    }
}

void RequestParser::finishBody() {
    // Set before the form is parsed, so that a malformed escape in it can still turn the completed
    // request into a refusal.
    stage_ = Stage::complete;
    if (request_.method != "POST") return;
    const std::string type = request_.header("Content-Type");
    // The view points into `type`, which must therefore stay a named local. Cutting at ';' lets
    // "application/x-www-form-urlencoded; charset=utf-8" count as a form.
    const std::string_view mediaType = trimmed(std::string_view(type).substr(0, type.find(';')));
    if (equalsIgnoringCase(mediaType, "application/x-www-form-urlencoded") &&
        !appendFormParams(request_.body, request_.params))
        refuse(400);
}

}  // namespace platform::net::http::detail
