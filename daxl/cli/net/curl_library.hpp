#pragma once

#include <curl/curl.h>

#include "daxl/core/message.hpp"

namespace daxl::cli {

// The libcurl functions the HTTP client calls. libcurl is loaded on first use
// rather than linked, so that the commands that never fetch do not pay for
// loading it and the dozens of libraries it pulls in.
struct CurlLibrary {
  // The loaded library; dlsym on it also finds what its dependencies (the
  // libssl it uses) define.
  void* handle;
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&(::curl_easy_setopt)) easy_setopt;
  decltype(&(::curl_easy_getinfo)) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_header) easy_header;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_free) free;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_strerror) multi_strerror;
  decltype(&(::curl_multi_setopt)) multi_setopt;
  decltype(&::curl_multi_wakeup) multi_wakeup;
};

// The shared library libcurl.so.4 (the OpenSSL flavour), loaded and
// initialised on the first call. Throws SystemFailure when it cannot be.
const CurlLibrary& curl_library();

// What the library loaded as `handle` (curl_library's, say), or one that it
// loaded, defines as `name`. Throws SystemFailure(missing(name)) when none does.
void* library_symbol(void* handle, const char* name, Message (*missing)(const char* name));

// The same as a function of the type `function` has, stored there.
template <typename Function>
void resolve(void* handle, const char* name, Function& function, Message (*missing)(const char* name)) {
  function = reinterpret_cast<Function>(library_symbol(handle, name, missing));
}

}  // namespace daxl::cli
