#pragma once
// CloudError: the one error type of the cloud stand-ins (document store and its wrappers). Every
// failure of a document operation arrives as a CloudError carrying a code, so callers can tell a
// bad argument from an unreachable or damaged store without parsing messages.
//
//     try { co_await store->set("JournalEntries", id, data, Write::merge); }
//     catch (const CloudError& e) { if (e.code == CloudError::Code::unavailable) ... }
//
// A plain value type; safe to copy between threads.

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::cloud {

struct CloudError : std::runtime_error {
    // The codes a hosted document database reports, so a later hosted backend maps onto them.
    enum class Code {
        cancelled,
        unknown,
        invalidArgument,
        deadlineExceeded,
        notFound,
        alreadyExists,
        permissionDenied,
        resourceExhausted,
        failedPrecondition,
        aborted,
        outOfRange,
        unimplemented,
        internal,
        unavailable,
        dataLoss,
        unauthenticated,
    };

    CloudError(Code code, const std::string& message) : std::runtime_error(message), code(code) {}

    Code code;
};

// "invalidArgument", "unavailable", ...: the code's name as written in this header.
std::string_view codeName(CloudError::Code code);

}  // namespace platform::cloud
