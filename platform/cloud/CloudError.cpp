/*
 * Turns each error code into its fixed name; the views point at string literals, so they stay
 * valid for the whole program.
 */
#include "platform/cloud/CloudError.h"

namespace platform::cloud {

std::string_view codeName(CloudError::Code code) {
    using Code = CloudError::Code;
    // With no default label, a compiler that checks enum switches can report a newly added code
    // that lacks a case here.
    switch (code) {
        case Code::cancelled: return "cancelled";
        case Code::unknown: return "unknown";
        case Code::invalidArgument: return "invalidArgument";
        case Code::deadlineExceeded: return "deadlineExceeded";
        case Code::notFound: return "notFound";
        case Code::alreadyExists: return "alreadyExists";
        case Code::permissionDenied: return "permissionDenied";
        case Code::resourceExhausted: return "resourceExhausted";
        case Code::failedPrecondition: return "failedPrecondition";
        case Code::aborted: return "aborted";
        case Code::outOfRange: return "outOfRange";
        case Code::unimplemented: return "unimplemented";
        case Code::internal: return "internal";
        case Code::unavailable: return "unavailable";
        case Code::dataLoss: return "dataLoss";
        case Code::unauthenticated: return "unauthenticated";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "unknown";
}

}  // namespace platform::cloud
