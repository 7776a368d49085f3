/*
 * Words the kinds of transport error and turns a reply into either a response or a thrown
 * NetworkError.
 */
#include "platform/net/Response.h"

namespace platform::net {

std::string_view kindName(TransportError::Kind kind) {
    using Kind = TransportError::Kind;
    switch (kind) {
        case Kind::invalidAddress: return "invalid address";
        case Kind::cannotConnect: return "cannot connect";
        case Kind::timedOut: return "timed out";
        case Kind::tls: return "secure connection failed";
        case Kind::connectionLost: return "connection lost";
        case Kind::invalidRequest: return "invalid request";
        case Kind::fileUnreadable: return "file unreadable";
        case Kind::cancelled: return "cancelled";
        case Kind::tooLarge: return "reply too large";
        case Kind::other: return "network error";
    }
    return "network error";
}

// The base is initialised before the member, so the text is built from e before e is moved away. A
// timedOut error with message "x" reads "timed out (x)"; an empty message leaves out the brackets.
NetworkError::NetworkError(TransportError e)
    : std::runtime_error(std::string(kindName(e.kind)) + (e.message.empty() ? "" : " (" + e.message + ")")),
      error(std::move(e)) {}

Response responseOrThrow(Reply reply) {
    if (auto* error = std::get_if<TransportError>(&reply)) throw NetworkError(std::move(*error));
    return std::move(std::get<Response>(reply));
}

}  // namespace platform::net
