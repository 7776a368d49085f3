// The HTTP request parser: any bytes, split anywhere as they arrive, are read as the same
// requests (or the same refusal) as when they arrive at once; the parser stops short of its input
// only where a head ends, refuses only with 400, 413, 414 or 431, and what it accepts keeps the
// shape the server relies on (a decoded path without NUL, header values without line breaks,
// a body within the limit).
//
// Input: the first byte sets how many bytes arrive at a time; the rest is what the peer sends.

#include "fuzz/FuzzCheck.h"
#include "platform/net/detail/HttpRequestParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace http = platform::net::http;
namespace detail = platform::net::http::detail;

namespace {

// Small limits, so that inputs the fuzzer finds reach them.
constexpr detail::ParserLimits limits{.maxHeadBytes = 512, .maxTargetBytes = 128, .maxBodyBytes = 1024};

void checkShape(const http::Request& request) {
    FUZZ_CHECK(!request.method.empty());
    FUZZ_CHECK(!request.path.empty() && request.path[0] == '/');
    FUZZ_CHECK(request.path.find('\0') == std::string::npos);
    FUZZ_CHECK(request.body.size() <= limits.maxBodyBytes);
    for (const auto& [name, value] : request.headers) {
        FUZZ_CHECK(!name.empty() && name.find_first_of(": \t\r\n") == std::string::npos);
        FUZZ_CHECK(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
        FUZZ_CHECK(value.empty() || (value.front() != ' ' && value.back() != ' ' && value.front() != '\t' && value.back() != '\t'));
    }
}

std::string describe(const detail::RequestParser& parser, const http::Request& request) {
    std::string out = request.method + ' ' + request.path + (parser.isHTTP10() ? " 1.0" : " 1.1") +
                      (parser.keepAlive() ? " keep" : " close") + (parser.expectsContinue() ? " continue" : "");
    for (const auto& [name, value] : request.params) out += "\n?" + name + '=' + value;
    for (const auto& [name, value] : request.headers) out += '\n' + name + ": " + value;
    return out + "\n\n" + request.body;
}

// What the parser makes of `input` arriving `step` bytes at a time.
std::vector<std::string> readAll(std::string_view input, std::size_t step) {
    detail::RequestParser parser(limits);
    std::vector<std::string> outcomes;
    std::size_t arrived = std::min(step, input.size());
    std::size_t used = 0;
    for (;;) {
        const detail::RequestParser::Stage before = parser.stage();
        const std::string_view offered = input.substr(used, arrived - used);
        const std::size_t taken = parser.feed(offered);
        FUZZ_CHECK(taken <= offered.size());
        used += taken;
        const detail::RequestParser::Stage stage = parser.stage();
        if (stage == detail::RequestParser::Stage::refused) {
            const int status = parser.refusal();
            FUZZ_CHECK(status == 400 || status == 413 || status == 414 || status == 431);
            outcomes.push_back("refused " + std::to_string(status));
            return outcomes;
        }
        if (stage == detail::RequestParser::Stage::complete) {
            FUZZ_CHECK(taken > 0);
            const std::string text = describe(parser, parser.request());
            const http::Request request = parser.takeRequest();
            checkShape(request);
            outcomes.push_back(text);
            parser.reset();
            if (used == input.size()) return outcomes;
            continue;
        }
        if (taken < offered.size()) {
            // Short of its input only where the head ends, so the caller can answer 100-continue.
            FUZZ_CHECK(before == detail::RequestParser::Stage::head && stage == detail::RequestParser::Stage::body);
            continue;
        }
        if (arrived == input.size()) {
            outcomes.push_back("incomplete");
            return outcomes;
        }
        arrived = std::min(input.size(), arrived + step);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 64;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string> atOnce = readAll(input, std::max<std::size_t>(input.size(), 1));
    FUZZ_CHECK(readAll(input, step) == atOnce);
    FUZZ_CHECK(readAll(input, 1) == atOnce);
    return 0;
}
