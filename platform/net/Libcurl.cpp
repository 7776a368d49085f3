/*
 * Opens the system's libcurl at run time and gathers the addresses of the curl functions into one
 * table of pointers. The first call to the accessor at the end runs the loader, and later calls
 * get the same finished table. A load that fails surfaces as LibcurlUnavailable, so callers can
 * meet that exception on any call until one load succeeds. Loading calls no curl function itself,
 * curl_global_init included.
 */
#include "platform/net/Libcurl.h"

#include "platform/runtime/SharedLibrary.h"

#include <string>

namespace platform::net {

namespace {

Libcurl load() {
    // The soname the development package links against; the app depends on that package.
    return runtime::loadLibrary<Libcurl>(
        "libcurl.so.4", "libcurl",
        [](void* library, Libcurl& api) {
            // Each symbol name must match its member's signature, since a name looked up at run
            // time gets no check from the linker.
            runtime::resolveFunction(library, api.global_init, "curl_global_init");
            runtime::resolveFunction(library, api.easy_init, "curl_easy_init");
            runtime::resolveFunction(library, api.easy_cleanup, "curl_easy_cleanup");
            // curl_easy_setopt and curl_easy_getinfo are variadic in C, so their pointers must be
            // called as variadic too.
            runtime::resolveFunction(library, api.easy_setopt, "curl_easy_setopt");
            runtime::resolveFunction(library, api.easy_getinfo, "curl_easy_getinfo");
            runtime::resolveFunction(library, api.easy_perform, "curl_easy_perform");
            runtime::resolveFunction(library, api.easy_strerror, "curl_easy_strerror");
            // Strings returned by curl_url_get are released with this, not with the program's own
            // free.
            runtime::resolveFunction(library, api.free, "curl_free");
            runtime::resolveFunction(library, api.slist_append, "curl_slist_append");
            runtime::resolveFunction(library, api.slist_free_all, "curl_slist_free_all");
            runtime::resolveFunction(library, api.mime_init, "curl_mime_init");
            runtime::resolveFunction(library, api.mime_free, "curl_mime_free");
            runtime::resolveFunction(library, api.mime_addpart, "curl_mime_addpart");
            runtime::resolveFunction(library, api.mime_name, "curl_mime_name");
            runtime::resolveFunction(library, api.mime_data, "curl_mime_data");
            runtime::resolveFunction(library, api.mime_filedata, "curl_mime_filedata");
            runtime::resolveFunction(library, api.mime_filename, "curl_mime_filename");
            runtime::resolveFunction(library, api.mime_type, "curl_mime_type");
            runtime::resolveFunction(library, api.multi_init, "curl_multi_init");
            runtime::resolveFunction(library, api.multi_cleanup, "curl_multi_cleanup");
            runtime::resolveFunction(library, api.multi_add_handle, "curl_multi_add_handle");
            runtime::resolveFunction(library, api.multi_remove_handle, "curl_multi_remove_handle");
            runtime::resolveFunction(library, api.multi_perform, "curl_multi_perform");
            runtime::resolveFunction(library, api.multi_poll, "curl_multi_poll");
            // This is the one multi call meant for other threads: it ends a curl_multi_poll that
            // is waiting.
            runtime::resolveFunction(library, api.multi_wakeup, "curl_multi_wakeup");
            runtime::resolveFunction(library, api.multi_info_read, "curl_multi_info_read");
            runtime::resolveFunction(library, api.url, "curl_url");
            runtime::resolveFunction(library, api.url_cleanup, "curl_url_cleanup");
            runtime::resolveFunction(library, api.url_set, "curl_url_set");
            runtime::resolveFunction(library, api.url_get, "curl_url_get");
        },
        [](const std::string& missing) { throw LibcurlUnavailable(missing); });
}

}  // namespace

const Libcurl& libcurl() {
    // A failed load throws out of the initialisation, so the next call tries again.
    static const Libcurl api = load();
    // The reference stays valid between calls, and threads racing on the first call wait for a
    // single load.
    return api;
}

}  // namespace platform::net
