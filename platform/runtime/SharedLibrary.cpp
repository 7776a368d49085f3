/*
 * Thin wrappers over the dynamic loader that turn a failed open into null plus a message.
 */
#include "platform/runtime/SharedLibrary.h"

#include <dlfcn.h>

namespace platform::runtime {

void* openLibrary(const char* soname, std::string& error) {
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Reading dlerror also clears it, so the text is kept here.
        const char* why = ::dlerror();
        error = why ? why : std::string(soname) + ": cannot be loaded";
    }
    return library;
}

void* librarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

}  // namespace platform::runtime
