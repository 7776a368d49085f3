#pragma once
// One HTTP request, described as data: method, address, headers in the order they are sent, an
// optional body (raw bytes or a multipart form) and its time limits. HttpClient performs it.
//
//     net::Request r{.method = net::Method::post, .url = base + "/initiate"};
//     r.headers.push_back({"Content-Type", "application/json"});
//     r.body = R"({"is_initiated":true})";
//
// Plain values: copy and send from any thread.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::net {

enum class Method { get, post, put, patch, delete_, head };

// "GET", "POST", ...
std::string_view methodName(Method method);

struct Header {
    std::string name = {};
    std::string value = {};
    bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// The value of the first header called `name` (compared without regard to ASCII case).
std::optional<std::string> headerValue(const Headers& headers, std::string_view name);
bool hasHeader(const Headers& headers, std::string_view name);

// One part of a multipart/form-data body. Its content is either bytes held in memory or a file
// that is read while the body is sent, so a large recording is streamed, never copied whole.
struct FormPart {
    std::string name = {};
    std::variant<std::string, std::filesystem::path> content = {};
    // For a file part, empty means the file's own name.
    std::optional<std::string> fileName = {};
    // Absent: none for a text part, "application/octet-stream" for a file part.
    std::optional<std::string> contentType = {};
    bool operator==(const FormPart&) const = default;
};

// A multipart/form-data body; the client chooses the boundary and sets the Content-Type header
// ("multipart/form-data; boundary=...").
struct MultipartForm {
    std::vector<FormPart> parts = {};

    void append(std::string name, std::string text) {
        parts.push_back(FormPart{std::move(name), std::move(text), std::nullopt, std::nullopt});
    }
    void appendFile(std::string name, std::filesystem::path file, std::optional<std::string> fileName,
                    std::optional<std::string> contentType) {
        parts.push_back(FormPart{std::move(name), std::move(file), std::move(fileName), std::move(contentType)});
    }
    bool operator==(const MultipartForm&) const = default;
};

struct Request {
    Method method = Method::get;
    // Absolute http or https address; anything else fails with TransportError::Kind::invalidAddress.
    std::string url = {};
    Headers headers = {};
    // Raw bytes or a form. No body: nothing is sent and no Content-Type is added. A body without a
    // Content-Type header goes without one (the client never guesses a type).
    std::variant<std::monostate, std::string, MultipartForm> body = {};
    // The longest wait for the connection or for more data.
    std::chrono::milliseconds timeout = std::chrono::seconds{60};
    // The longest time for the whole transfer, when set.
    std::optional<std::chrono::milliseconds> totalTimeout = {};
    // The largest reply body taken, when set; a longer one ends the transfer with
    // TransportError::Kind::tooLarge.
    std::optional<std::size_t> maxBodyBytes = {};

    bool operator==(const Request&) const = default;
};

}  // namespace platform::net
