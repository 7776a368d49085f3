#pragma once
// Where a record decoder is inside a value, and the errors the record coders throw.
//
// A CodingPath is a chain of keys and array positions into a value; a DecodingError carries the
// one from the top of the value to the failing part, so a failure names its place:
// "Emotions[2]: expected string, found integer". Codecs receive the path of what they decode
// (or a part of it, see DecodingError) and throw with it. Elements are copied into one buffer, so
// pushing and popping does not allocate once it has grown. Not synchronised; one path belongs to
// one decode call.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::json {

// How dates travel. Documents hold timestamp values; JSON text holds ISO-8601 text in UTC with
// whole seconds.
enum class Form { document, json };

class CodingPath {
public:
    CodingPath() = default;
    CodingPath(std::initializer_list<std::string_view> keys);

    void push_back(std::string_view key);
    // Stored as "[index]".
    void pushIndex(std::size_t index);
    void pop_back();

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t i) const;

    std::vector<std::string> elements() const;
    // Keys joined with ".", positions appended: "entries[3].Emotions[2]". Empty for the top.
    std::string toString() const;

    // Pushes on construction and pops on destruction, also when a decoder throws. For hand-written
    // codecs that prefer to keep the path current; the built-in coders add elements only to errors.
    class Scope {
    public:
        Scope(CodingPath& path, std::string_view key) : path_(path) { path_.push_back(key); }
        Scope(CodingPath& path, std::size_t index) : path_(path) { path_.pushIndex(index); }
        ~Scope() { path_.pop_back(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CodingPath& path_;
    };

private:
    std::string text_;
    std::vector<std::uint32_t> ends_;
};

// A value does not fit the type asked for: a required key is missing or a value has the wrong
// type. The whole decode fails; what() is "<path>: <description>", or just the description at
// the top.
//
// A codec throws it with the path it was given. The coders above it (records, arrays, maps) add
// their own key or position as the error passes through, so a successful decode never spends
// time on the path.
struct DecodingError : std::runtime_error {
    DecodingError(const CodingPath& path, std::string description);
    static DecodingError at(std::vector<std::string> path, std::string description);

    std::vector<std::string> codingPath;
    std::string description;
};

// A value cannot be written in the form asked for (a NaN or infinite double in JSON, an enum
// value without a name). Carries the path of the member that failed, like DecodingError.
struct EncodingError : std::runtime_error {
    explicit EncodingError(std::string description);
    EncodingError(std::vector<std::string> path, std::string description);

    std::vector<std::string> codingPath;
    std::string description;
};

// The text form used in both errors' what(): "entries[3].Emotions[2]".
std::string formatCodingPath(const std::vector<std::string>& path);

namespace detail {
// Rethrows `error` with `element` (a key, or "[index]") inserted at `depth`: the error came from
// below a coder that had been handed a path of that length.
[[noreturn]] void rethrowWithin(const DecodingError& error, std::size_t depth, std::string_view element);
[[noreturn]] void rethrowWithin(const DecodingError& error, std::size_t depth, std::size_t index);
[[noreturn]] void rethrowWithin(const EncodingError& error, std::string_view element);
[[noreturn]] void rethrowWithin(const EncodingError& error, std::size_t index);
}  // namespace detail

}  // namespace platform::json
