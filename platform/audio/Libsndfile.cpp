#include "platform/audio/Libsndfile.h"

#include "platform/audio/AudioError.h"
#include "platform/runtime/SharedLibrary.h"

#include <string>

namespace platform::audio {

namespace {

Libsndfile load() {
    // The soname the development package links against; the app depends on that package.
    std::string error;
    void* library = runtime::openLibrary("libsndfile.so.1", error);
    if (!library) throw AudioError(AudioErrorCode::unsupportedFormat, "cannot load libsndfile: " + error);
    Libsndfile api{};
    auto resolve = [library](auto& function, const char* name) {
        try {
            runtime::resolveFunction(library, function, name);
        } catch (const runtime::MissingFunction&) {
            throw AudioError(AudioErrorCode::unsupportedFormat, std::string("libsndfile lacks ") + name);
        }
    };
    resolve(api.open, "sf_open");
    resolve(api.close, "sf_close");
    resolve(api.error, "sf_error");
    resolve(api.strerror, "sf_strerror");
    resolve(api.readf_float, "sf_readf_float");
    resolve(api.writef_short, "sf_writef_short");
    resolve(api.command, "sf_command");
    resolve(api.write_sync, "sf_write_sync");
    return api;
}

}  // namespace

const Libsndfile& libsndfile() {
    // A failed load throws out of the initialisation, so the next call tries again.
    static const Libsndfile api = load();
    return api;
}

}  // namespace platform::audio
