/*
 * Spells out error codes as their enumerator names and joins the name with the message into one
 * line for logs.
 */
#include "platform/audio/AudioError.h"

namespace platform::audio {

const char* toString(AudioErrorCode code) {
    // Without a default label, compilers can warn about an enumerator left out here; the return
    // below serves values outside the enum.
    switch (code) {
        case AudioErrorCode::fileNotFound: return "fileNotFound";
        case AudioErrorCode::unreadableFile: return "unreadableFile";
        case AudioErrorCode::unsupportedFormat: return "unsupportedFormat";
        case AudioErrorCode::writeFailed: return "writeFailed";
        case AudioErrorCode::sessionRejected: return "sessionRejected";
        case AudioErrorCode::invalidArgument: return "invalidArgument";
        case AudioErrorCode::exportFailed: return "exportFailed";
        case AudioErrorCode::cancelled: return "cancelled";
    }
    return "unknown";
}

std::string AudioError::debugDescription() const {
    return std::string("AudioError.") + toString(code_) + ": " + what();
}

}  // namespace platform::audio
