#pragma once
// libcurl, loaded when the process first needs it (an HTTP request, a mail, a URL to read) rather
// than at start: it brings some thirty libraries of its own (TLS, Kerberos, LDAP, SSH ...), which
// took a good part of every start and a few megabytes of the app's resident memory, while the first
// screen needs none of them.
//
//     const net::Libcurl& curl = net::libcurl();   // throws LibcurlUnavailable
//     CURL* easy = curl.easy_init();
//
// The functions are libcurl's own, resolved from its shared library; the headers, types and
// constants are used as they are. Thread-safe; loaded once, never unloaded.

#include <curl/curl.h>

#include <stdexcept>

namespace platform::net {

// The library could not be loaded or lacks a function this app calls.
struct LibcurlUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Libcurl {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_free) free;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_mime_init) mime_init;
    decltype(&::curl_mime_free) mime_free;
    decltype(&::curl_mime_addpart) mime_addpart;
    decltype(&::curl_mime_name) mime_name;
    decltype(&::curl_mime_data) mime_data;
    decltype(&::curl_mime_filedata) mime_filedata;
    decltype(&::curl_mime_filename) mime_filename;
    decltype(&::curl_mime_type) mime_type;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
};

// Loads the library on the first call. Throws LibcurlUnavailable naming what is missing.
const Libcurl& libcurl();

}  // namespace platform::net
