#pragma once
// What a request gives back: a reply (any status; judging it is the caller's business) or a
// transport error. Both are plain values; `NetworkError` carries a TransportError as an exception
// for callers that prefer to throw.
//
// Messages never contain the request's address: addresses may carry keys or the user's words.

#include "platform/net/Request.h"

#include <stdexcept>
#include <string>
#include <variant>

namespace platform::net {

struct Response {
    int status = 0;
    // Of the final reply, in the order received (after the redirects followed and interim replies).
    Headers headers = {};
    std::string body = {};
    bool operator==(const Response&) const = default;
};

struct TransportError {
    enum class Kind {
        invalidAddress,   // the address does not parse, or is not http/https
        cannotConnect,    // host not found, connection refused
        timedOut,
        tls,              // certificate or handshake failure
        connectionLost,   // the peer closed or reset the connection mid-transfer
        invalidRequest,   // a header that would break the request's framing
        fileUnreadable,   // a multipart file part could not be read
        cancelled,        // the client shut down while the transfer ran
        tooLarge,         // the reply body passed the request's maxBodyBytes
        other,
    };
    Kind kind = Kind::other;
    std::string message = {};
    bool operator==(const TransportError&) const = default;
};

// "invalid address", "cannot connect", ...
std::string_view kindName(TransportError::Kind kind);

using Reply = std::variant<Response, TransportError>;

struct NetworkError : std::runtime_error {
    explicit NetworkError(TransportError e);
    TransportError error;
};

// The response, or NetworkError.
Response responseOrThrow(Reply reply);

}  // namespace platform::net
