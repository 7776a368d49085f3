// The JSON parser and writer: any text is either refused with a ParseError or read into a Value
// that the writer turns into text that reads back equal, and that text is stable when written
// again. A second, independent parser must agree on what is JSON at all.

#include "fuzz/FuzzCheck.h"
#include "platform/json/Parser.h"
#include "platform/json/Writer.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace json = platform::json;

namespace {

std::size_t depthOf(const nlohmann::ordered_json& j) {
    std::size_t deepest = 0;
    if (j.is_structured())
        for (const auto& child : j) deepest = std::max(deepest, depthOf(child));
    return j.is_structured() ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<json::Value> value;
    try {
        value = json::parse(text);
    } catch (const json::ParseError&) {
    }

    // The reference reads the same bytes strictly (no comments, the whole text one value).
    const nlohmann::ordered_json reference = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    // It takes a NUL byte for the end of the text; JSON has no such end.
    const bool referenceAccepts = !reference.is_discarded() && text.find('\0') == std::string_view::npos;
    if (value) {
        FUZZ_CHECK(referenceAccepts);
    } else if (referenceAccepts) {
        // Only what is nested deeper than the parser takes may be refused.
        FUZZ_CHECK(depthOf(reference) > json::maxDepth);
    }
    if (!value) return 0;

    const std::string written = json::write(*value);
    const json::Value back = json::parse(written);
    FUZZ_CHECK(back == *value);
    FUZZ_CHECK(json::write(back) == written);
    FUZZ_CHECK(json::parse(json::writePretty(*value)) == *value);
    return 0;
}
