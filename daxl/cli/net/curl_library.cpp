#include "daxl/cli/net/curl_library.hpp"

#include <dlfcn.h>

#include <string>

#include "daxl/core/failure.hpp"

namespace daxl::cli {
namespace {

constexpr char CURL_SONAME[] = "libcurl.so.4";

template <typename Function>
void resolve(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  if (!function) throw SystemFailure("cannot use " + own(CURL_SONAME) + ": it has no " + own(name));
}

CurlLibrary load() {
  void* handle = ::dlopen(CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw SystemFailure("cannot load the HTTP client library: " + own(::dlerror()));
  CurlLibrary curl{};
  curl.handle = handle;
  resolve(handle, "curl_global_init", curl.global_init);
  resolve(handle, "curl_easy_init", curl.easy_init);
  resolve(handle, "curl_easy_cleanup", curl.easy_cleanup);
  resolve(handle, "curl_easy_setopt", curl.easy_setopt);
  resolve(handle, "curl_easy_getinfo", curl.easy_getinfo);
  resolve(handle, "curl_easy_strerror", curl.easy_strerror);
  resolve(handle, "curl_easy_header", curl.easy_header);
  resolve(handle, "curl_slist_append", curl.slist_append);
  resolve(handle, "curl_slist_free_all", curl.slist_free_all);
  resolve(handle, "curl_url", curl.url);
  resolve(handle, "curl_url_cleanup", curl.url_cleanup);
  resolve(handle, "curl_url_set", curl.url_set);
  resolve(handle, "curl_url_get", curl.url_get);
  resolve(handle, "curl_url_strerror", curl.url_strerror);
  resolve(handle, "curl_free", curl.free);
  resolve(handle, "curl_multi_init", curl.multi_init);
  resolve(handle, "curl_multi_cleanup", curl.multi_cleanup);
  resolve(handle, "curl_multi_add_handle", curl.multi_add_handle);
  resolve(handle, "curl_multi_remove_handle", curl.multi_remove_handle);
  resolve(handle, "curl_multi_perform", curl.multi_perform);
  resolve(handle, "curl_multi_poll", curl.multi_poll);
  resolve(handle, "curl_multi_info_read", curl.multi_info_read);
  resolve(handle, "curl_multi_strerror", curl.multi_strerror);
  resolve(handle, "curl_multi_setopt", curl.multi_setopt);
  resolve(handle, "curl_multi_wakeup", curl.multi_wakeup);
  const CURLcode started = curl.global_init(CURL_GLOBAL_DEFAULT);
  if (started != CURLE_OK) throw SystemFailure("cannot start the HTTP client: " + own(curl.easy_strerror(started)));
  return curl;
}

}  // namespace

const CurlLibrary& curl_library() {
  // Loaded once; a failed load is retried by the next call.
  static const CurlLibrary library = load();
  return library;
}

}  // namespace daxl::cli
