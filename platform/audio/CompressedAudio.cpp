#include "platform/audio/CompressedAudio.h"

#include "platform/audio/AudioError.h"

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <system_error>

namespace platform::audio {

namespace {

using EntryPoint = CompressedAudio* (*)(int);

// Loads one candidate; empty with `why` set when it is no usable module.
CompressedAudio* tryLoad(const std::filesystem::path& path, std::string& why) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        why = path.string() + ": no such file";
        return nullptr;
    }
    // Kept open for the life of the process: decoders and encoders it made may outlive any owner.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        why = error ? error : path.string() + ": cannot be loaded";
        return nullptr;
    }
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, "tovrennaCompressedAudio"));
    CompressedAudio* module = entry ? entry(CompressedAudio::interfaceVersion) : nullptr;
    if (!module) {
        why = path.string() + (entry ? ": built for another version of the app" : ": not a compressed-audio module");
        dlclose(handle);
    }
    return module;
}

std::filesystem::path executableFolder() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : self.parent_path();
}

}  // namespace

CompressedAudio& CompressedAudio::loadFrom(const std::vector<std::filesystem::path>& candidates) {
    std::string tried;
    for (const auto& path : candidates) {
        std::string why;
        if (CompressedAudio* module = tryLoad(path, why)) return *module;
        tried += (tried.empty() ? "" : "; ") + why;
    }
    throw AudioError(AudioErrorCode::unsupportedFormat,
                     std::string("compressed audio (M4A) needs the module ") + moduleName +
                         ", which could not be loaded (" + (tried.empty() ? "nowhere to look" : tried) + ")");
}

CompressedAudio& CompressedAudio::load() {
    static std::mutex mutex;
    static CompressedAudio* loaded = nullptr;
    std::lock_guard lock(mutex);
    // A failure is not remembered: a module put in place later is found on the next call.
    if (!loaded) {
        std::vector<std::filesystem::path> candidates;
        if (auto folder = executableFolder(); !folder.empty()) candidates.push_back(folder / moduleName);
#ifdef TOVRENNA_FFMPEG_MODULE_PATH
        if (std::filesystem::path built = TOVRENNA_FFMPEG_MODULE_PATH; candidates.empty() || built != candidates.front())
            candidates.push_back(built);
#endif
        loaded = &loadFrom(candidates);
    }
    return *loaded;
}

}  // namespace platform::audio
