/*
 * Loads libcurl at run time with dlopen, resolves each function the client calls into a
 * CurlLibrary, then starts the library. curl_library keeps the result in a function-local static
 * so that every later call shares it. A failed load, a missing symbol or a failed global init
 * throws SystemFailure.
 */
#include "daxl/cli/net/curl_library.hpp"

#include <dlfcn.h>

#include <string>

#include "daxl/core/failure.hpp"

namespace daxl::cli {
namespace {

constexpr char CURL_SONAME[] = "libcurl.so.4";

// Passed to resolve as the message maker, so that a missing symbol names both the library and the
// function.
Message missing_from_curl(const char* name) { return "cannot use " + own(CURL_SONAME) + ": it has no " + own(name); }

CurlLibrary load() {
  // RTLD_NOW binds every symbol at load time, so a broken library fails here rather than in the
  // middle of a transfer. RTLD_LOCAL keeps its symbols out of the global namespace for later
  // loads.
  void* handle = ::dlopen(CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw SystemFailure("cannot load the HTTP client library: " + own(::dlerror()));
  CurlLibrary curl{};
  curl.handle = handle;
  resolve(handle, "curl_global_init", curl.global_init, missing_from_curl);
  resolve(handle, "curl_easy_init", curl.easy_init, missing_from_curl);
  resolve(handle, "curl_easy_cleanup", curl.easy_cleanup, missing_from_curl);
  resolve(handle, "curl_easy_setopt", curl.easy_setopt, missing_from_curl);
  resolve(handle, "curl_easy_getinfo", curl.easy_getinfo, missing_from_curl);
  resolve(handle, "curl_easy_strerror", curl.easy_strerror, missing_from_curl);
  resolve(handle, "curl_easy_header", curl.easy_header, missing_from_curl);
  resolve(handle, "curl_slist_append", curl.slist_append, missing_from_curl);
  resolve(handle, "curl_slist_free_all", curl.slist_free_all, missing_from_curl);
  resolve(handle, "curl_url", curl.url, missing_from_curl);
  resolve(handle, "curl_url_cleanup", curl.url_cleanup, missing_from_curl);
  resolve(handle, "curl_url_set", curl.url_set, missing_from_curl);
  resolve(handle, "curl_url_get", curl.url_get, missing_from_curl);
  resolve(handle, "curl_url_strerror", curl.url_strerror, missing_from_curl);
  resolve(handle, "curl_free", curl.free, missing_from_curl);
  resolve(handle, "curl_multi_init", curl.multi_init, missing_from_curl);
  resolve(handle, "curl_multi_cleanup", curl.multi_cleanup, missing_from_curl);
  resolve(handle, "curl_multi_add_handle", curl.multi_add_handle, missing_from_curl);
  resolve(handle, "curl_multi_remove_handle", curl.multi_remove_handle, missing_from_curl);
  resolve(handle, "curl_multi_perform", curl.multi_perform, missing_from_curl);
  resolve(handle, "curl_multi_poll", curl.multi_poll, missing_from_curl);
  resolve(handle, "curl_multi_info_read", curl.multi_info_read, missing_from_curl);
  resolve(handle, "curl_multi_strerror", curl.multi_strerror, missing_from_curl);
  resolve(handle, "curl_multi_setopt", curl.multi_setopt, missing_from_curl);
  resolve(handle, "curl_multi_wakeup", curl.multi_wakeup, missing_from_curl);
  // curl_global_init runs before any easy or multi handle is made. Its failure is worded with
  // easy_strerror, which is resolved above.
  const CURLcode started = curl.global_init(CURL_GLOBAL_DEFAULT);
  if (started != CURLE_OK) throw SystemFailure("cannot start the HTTP client: " + own(curl.easy_strerror(started)));
  return curl;
}

}  // namespace

void* library_symbol(void* handle, const char* name, Message (*missing)(const char* name)) {
  void* const symbol = ::dlsym(handle, name);
  // A null result from dlsym is taken as absence, and the caller's missing function builds the
  // message.
  if (!symbol) throw SystemFailure(missing(name));
  return symbol;
}

const CurlLibrary& curl_library() {
  // Loaded once; a failed load is retried by the next call.
  static const CurlLibrary library = load();
  return library;
}

}  // namespace daxl::cli
