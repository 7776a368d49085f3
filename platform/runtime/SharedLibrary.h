#pragma once
// A system library opened when first needed rather than at start, and its functions looked up by
// name: for libraries that bring others of their own and that the first screen does not use.
//
//     void* library = runtime::openLibrary("libcurl.so.4", error);   // null, `error` set, if it cannot
//     runtime::resolveFunction(library, api.easy_init, "curl_easy_init");   // throws MissingFunction
//
// or, for a whole table, loadLibrary<Table>(soname, name, fill, fail).
//
// A library opened here is never closed: functions taken from it may be called at any time.
// Thread-safe as dlopen is; callers keep the table they fill in a function-local static.

#include <stdexcept>
#include <string>
#include <type_traits>

namespace platform::runtime {

struct MissingFunction : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Opens `soname` with its symbols resolved now and kept to itself; null with `error` set if not.
void* openLibrary(const char* soname, std::string& error);
// The address of `name` in `library`, or null.
void* librarySymbol(void* library, const char* name);

template <class Function>
void resolveFunction(void* library, Function& function, const char* name) {
    static_assert(std::is_pointer_v<Function>);
    void* symbol = librarySymbol(library, name);
    if (!symbol) throw MissingFunction(name);
    function = reinterpret_cast<Function>(symbol);
}

// A table of `name`'s functions from `soname`: `fill(library, table)` resolves each one. `fail`
// is handed what is missing (the library, or a function of it) and must throw the caller's error.
template <class Table, class Fill, class Fail>
Table loadLibrary(const char* soname, const char* name, Fill fill, Fail fail) {
    std::string error;
    void* library = openLibrary(soname, error);
    if (!library) {
        fail("cannot load " + std::string(name) + ": " + error);
        throw std::runtime_error(error);  // a `fail` that returns must not go on with no library
    }
    Table table{};
    try {
        fill(library, table);
    } catch (const MissingFunction& missing) {
        fail(std::string(name) + " lacks " + missing.what());
        throw;
    }
    return table;
}

}  // namespace platform::runtime
