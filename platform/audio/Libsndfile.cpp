#include "platform/audio/Libsndfile.h"

#include "platform/audio/AudioError.h"
#include "platform/runtime/SharedLibrary.h"

#include <string>

namespace platform::audio {

namespace {

Libsndfile load() {
    // The soname the development package links against; the app depends on that package.
    return runtime::loadLibrary<Libsndfile>(
        "libsndfile.so.1", "libsndfile",
        [](void* library, Libsndfile& api) {
            runtime::resolveFunction(library, api.open, "sf_open");
            runtime::resolveFunction(library, api.close, "sf_close");
            runtime::resolveFunction(library, api.error, "sf_error");
            runtime::resolveFunction(library, api.strerror, "sf_strerror");
            runtime::resolveFunction(library, api.readf_float, "sf_readf_float");
            runtime::resolveFunction(library, api.writef_short, "sf_writef_short");
            runtime::resolveFunction(library, api.command, "sf_command");
            runtime::resolveFunction(library, api.write_sync, "sf_write_sync");
        },
        [](const std::string& missing) { throw AudioError(AudioErrorCode::unsupportedFormat, missing); });
}

}  // namespace

const Libsndfile& libsndfile() {
    // A failed load throws out of the initialisation, so the next call tries again.
    static const Libsndfile api = load();
    return api;
}

}  // namespace platform::audio
