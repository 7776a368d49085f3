/*
 * Keeps a decode position as one run of text plus the end offset of each element, and builds the
 * errors that carry such a position. Pushing appends to both, popping cuts both back, and reading
 * an element slices the text between two neighbouring offsets. Errors hold their own copy of the
 * elements, so they outlive the path. As an error passes outward, the rethrow helpers throw a new
 * one with one more element, which also renews its what() text.
 */
#include "platform/json/CodingPath.h"

#include <algorithm>
#include <charconv>

namespace platform::json {

namespace {

// An element starting with '[' counts as a position and attaches without a dot: "entries", "[3]",
// "name" gives "entries[3].name".
void appendElement(std::string& out, std::string_view element, bool first) {
    const bool isIndex = !element.empty() && element.front() == '[';
    if (!first && !isIndex)
        out += '.';
    out += element;
}

std::string describeAt(const std::string& path, const std::string& description) {
    if (path.empty())
        return description;
    return path + ": " + description;
}

}  // namespace

CodingPath::CodingPath(std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        push_back(key);
}

void CodingPath::push_back(std::string_view key) {
    text_.append(key);
    // Offsets are ends, not lengths: pushing "entries" and then index 3 leaves "entries[3]" with
    // ends 7 and 10.
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

void CodingPath::pushIndex(std::size_t index) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, index);
    text_ += '[';
    text_.append(buffer, result.ptr);
    text_ += ']';
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

void CodingPath::pop_back() {
    if (ends_.empty())
        return;
    ends_.pop_back();
    text_.resize(ends_.empty() ? 0 : ends_.back());
}

// Needs i below size(). The view points into the buffer, so a later push or pop may invalidate it.
std::string_view CodingPath::operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
}

std::vector<std::string> CodingPath::elements() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        out.emplace_back((*this)[i]);
    return out;
}

std::string CodingPath::toString() const {
    std::string out;
    for (std::size_t i = 0; i < size(); ++i)
        appendElement(out, (*this)[i], i == 0);
    return out;
}

std::string formatCodingPath(const std::vector<std::string>& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i)
        appendElement(out, path[i], i == 0);
    return out;
}

// The base is built first, so what() reads the description before the last initialiser moves it
// away.
DecodingError::DecodingError(const CodingPath& path, std::string description)
    : std::runtime_error(describeAt(path.toString(), description)), codingPath(path.elements()),
      description(std::move(description)) {}

DecodingError DecodingError::at(std::vector<std::string> path, std::string description) {
    CodingPath p;
    for (const std::string& element : path)
        p.push_back(element);
    return DecodingError(p, std::move(description));
}

EncodingError::EncodingError(std::string description)
    : std::runtime_error(description), description(std::move(description)) {}

EncodingError::EncodingError(std::vector<std::string> path, std::string description)
    : std::runtime_error(describeAt(formatCodingPath(path), description)), codingPath(std::move(path)),
      description(std::move(description)) {}

namespace detail {

namespace {
std::string indexElement(std::size_t index) {
    return "[" + std::to_string(index) + "]";
}
}  // namespace

void rethrowWithin(const DecodingError& error, std::size_t depth, std::string_view element) {
    std::vector<std::string> path = error.codingPath;
    // With depth 1, path "a", "c" and element "b" become "a", "b", "c"; the min turns a depth
    // beyond the path into an append.
    path.insert(path.begin() + static_cast<std::ptrdiff_t>(std::min(depth, path.size())), std::string(element));
    throw DecodingError::at(std::move(path), error.description);
}

void rethrowWithin(const DecodingError& error, std::size_t depth, std::size_t index) {
    rethrowWithin(error, depth, indexElement(index));
}

void rethrowWithin(const EncodingError& error, std::string_view element) {
    std::vector<std::string> path = error.codingPath;
    // Codecs get no path when encoding, so each outer level puts its element in front.
    path.insert(path.begin(), std::string(element));
    throw EncodingError(std::move(path), error.description);
}

void rethrowWithin(const EncodingError& error, std::size_t index) {
    rethrowWithin(error, indexElement(index));
}

}  // namespace detail

}  // namespace platform::json
