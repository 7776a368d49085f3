#include "platform/net/Libcurl.h"

#include "platform/runtime/SharedLibrary.h"

#include <string>

namespace platform::net {

namespace {

Libcurl load() {
    // The soname the development package links against; the app depends on that package.
    std::string error;
    void* library = runtime::openLibrary("libcurl.so.4", error);
    if (!library) throw LibcurlUnavailable("cannot load libcurl: " + error);
    Libcurl api{};
    auto resolve = [library](auto& function, const char* name) {
        try {
            runtime::resolveFunction(library, function, name);
        } catch (const runtime::MissingFunction&) {
            throw LibcurlUnavailable(std::string("libcurl lacks ") + name);
        }
    };
    resolve(api.global_init, "curl_global_init");
    resolve(api.easy_init, "curl_easy_init");
    resolve(api.easy_cleanup, "curl_easy_cleanup");
    resolve(api.easy_setopt, "curl_easy_setopt");
    resolve(api.easy_getinfo, "curl_easy_getinfo");
    resolve(api.easy_perform, "curl_easy_perform");
    resolve(api.easy_strerror, "curl_easy_strerror");
    resolve(api.free, "curl_free");
    resolve(api.slist_append, "curl_slist_append");
    resolve(api.slist_free_all, "curl_slist_free_all");
    resolve(api.mime_init, "curl_mime_init");
    resolve(api.mime_free, "curl_mime_free");
    resolve(api.mime_addpart, "curl_mime_addpart");
    resolve(api.mime_name, "curl_mime_name");
    resolve(api.mime_data, "curl_mime_data");
    resolve(api.mime_filedata, "curl_mime_filedata");
    resolve(api.mime_filename, "curl_mime_filename");
    resolve(api.mime_type, "curl_mime_type");
    resolve(api.multi_init, "curl_multi_init");
    resolve(api.multi_cleanup, "curl_multi_cleanup");
    resolve(api.multi_add_handle, "curl_multi_add_handle");
    resolve(api.multi_remove_handle, "curl_multi_remove_handle");
    resolve(api.multi_perform, "curl_multi_perform");
    resolve(api.multi_poll, "curl_multi_poll");
    resolve(api.multi_wakeup, "curl_multi_wakeup");
    resolve(api.multi_info_read, "curl_multi_info_read");
    resolve(api.url, "curl_url");
    resolve(api.url_cleanup, "curl_url_cleanup");
    resolve(api.url_set, "curl_url_set");
    resolve(api.url_get, "curl_url_get");
    return api;
}

}  // namespace

const Libcurl& libcurl() {
    // A failed load throws out of the initialisation, so the next call tries again.
    static const Libcurl api = load();
    return api;
}

}  // namespace platform::net
