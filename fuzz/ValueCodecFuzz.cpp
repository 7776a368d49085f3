// The stored binary form: any bytes are either refused or read into a document that encodes to
// bytes that read back identical (doubles to the bit, key order kept). The member index used to
// decode records straight from the bytes accepts exactly what the full reader accepts and hands
// out the same members.

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzValues.h"
#include "platform/cloud/ValueCodec.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cloud = platform::cloud;
namespace json = platform::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::optional<json::Object> document = cloud::decodeDocument(bytes);
    cloud::EncodedDocument indexed;
    FUZZ_CHECK(indexed.read(bytes) == document.has_value());
    if (document) {
        FUZZ_CHECK(indexed.size() == document->size());
        std::size_t hint = 0;
        for (const auto& [key, value] : *document) {
            const json::Value* member = indexed.member(key, hint);
            FUZZ_CHECK(member && fuzz::identical(*member, value));
        }
        FUZZ_CHECK(fuzz::identical(indexed.object(), *document));

        const std::string encoded = cloud::encodeDocument(*document);
        const std::optional<json::Object> back = cloud::decodeDocument(encoded);
        FUZZ_CHECK(back && fuzz::identical(*back, *document));
        FUZZ_CHECK(cloud::encodeDocument(*back) == encoded);
    }

    // A single value, as the store keeps in its field indexes.
    if (const std::optional<json::Value> value = cloud::decodeValue(bytes)) {
        const std::string encoded = cloud::encodeValue(*value);
        const std::optional<json::Value> back = cloud::decodeValue(encoded);
        FUZZ_CHECK(back && fuzz::identical(*back, *value));
    }
    return 0;
}
