#pragma once
// ValueCodec: the compact binary form in which the document store keeps values. It keeps what
// JSON text would lose (integer vs double, timestamps to the nanosecond, map key order) and
// decodes without parsing text.
//
//     std::string bytes = encodeDocument(object);
//     std::optional<json::Object> back = decodeDocument(bytes);   // nothing if the bytes are damaged
//
// The bytes are stored on disk: the tags and layout below must never change meaning; a new form
// takes a new format version. Decoding never trusts its input: every length is checked against
// the bytes that remain, nesting is bounded, and damage yields nothing rather than a crash.
// Pure functions, safe from any thread.

#include "platform/json/Keys.h"
#include "platform/json/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cloud {

// A value nested deeper than this (arrays and maps) cannot be encoded, so nothing is stored that
// could not be read back.
inline constexpr std::size_t maxValueDepth = 256;

struct EncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A format-version byte followed by the object. Throws EncodingError for a too deeply nested value.
std::string encodeDocument(const json::Object& document);
std::optional<json::Object> decodeDocument(std::string_view bytes);

// The top-level members of one encoded document, indexed without decoding them, so a reader
// can turn a stored document straight into a record (json::decodeFields) or look at a few fields
// without building its Object. Text members are seen in place, as views of the bytes.
//
//     EncodedDocument document;
//     if (document.read(bytes)) entry = json::decodeFields<JournalEntry>(document);
//
// read() checks the whole document as decodeDocument does, so a document it accepts decodes in
// full. The bytes must stay alive and unchanged while the members are read. Meant to be reused
// from one document to the next: it allocates only for a document with more members than any
// before. One thread at a time.
class EncodedDocument final : public json::FieldSource {
public:
    // Indexes `bytes`; false (and nothing indexed) when decodeDocument would refuse them.
    bool read(std::string_view bytes);

    std::size_t size() const { return members_.size(); }
    // The member `key` decoded, or nothing when the document lacks it. Valid until the next call.
    // `hint` is as for find(): where the member was in an earlier document of the same layout.
    const json::Value* member(std::string_view key, std::size_t& hint);

    Field find(std::string_view key, std::size_t& hint) override;
    json::Value* value(std::size_t index) override;
    bool textList(std::size_t index, std::vector<std::string>& out) override;
    json::Object object() override;
    bool decodePlanned(const json::detail::RecordPlan& plan, void* record) override;

private:
    // What read() learnt of one member; find() hands it out without reading the bytes again.
    struct Member {
        std::string_view key;
        std::string_view value;  // the encoded value, its tag first
        Field field;             // all but `index`
    };

    std::string_view bytes_;  // the document read last, when it was sound
    std::vector<Member> members_;
    std::uint64_t keyBits_[4] = {0, 0, 0, 0};  // a filter of the keys present; see find()
    json::Value scratch_;                      // the member last decoded; callers may empty it
};

// One value without the version byte; the same value always gives the same bytes.
void appendValue(std::string& out, const json::Value& value);
std::string encodeValue(const json::Value& value);
std::optional<json::Value> decodeValue(std::string_view bytes);

}  // namespace platform::cloud
