#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "daxl/cli/net/curl_library.hpp"
#include "daxl/cli/net/http_client.hpp"
#include "daxl/cli/net/http_header.hpp"
#include "daxl/core/message.hpp"

// One request of the program's HTTP client on its way through libcurl: what
// the event loop (http_client.cpp), the transfer's set-up, its response and
// its failure share.
namespace daxl::cli {

using UrlHandle = std::unique_ptr<CURLU, decltype(CurlLibrary::url_cleanup)>;
using EasyHandle = std::unique_ptr<CURL, decltype(CurlLibrary::easy_cleanup)>;
using MultiHandle = std::unique_ptr<CURLM, decltype(CurlLibrary::multi_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(CurlLibrary::slist_free_all)>;

// An empty URL handle. Throws std::bad_alloc when libcurl has no memory for it.
inline UrlHandle new_url_handle() {
  const CurlLibrary& curl = curl_library();
  UrlHandle url(curl.url(), curl.url_cleanup);
  if (!url) throw std::bad_alloc();
  return url;
}

// One request on its way, with the bounds it is held to.
struct Transfer {
  using Clock = std::chrono::steady_clock;

  Transfer(std::size_t id, HttpRequest request) : id(id), request(std::move(request)) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  // Taken off the multi handle before the easy handle is cleaned up.
  ~Transfer() {
    if (multi) curl_library().multi_remove_handle(multi, easy.get());
  }

  std::size_t id;
  HttpRequest request;
  Message shown;  // the URL as failures name it, its user information hidden
  UrlHandle url{nullptr, curl_library().url_cleanup};
  EasyHandle easy{nullptr, curl_library().easy_cleanup};
  CURLM* multi = nullptr;  // set once the transfer is on the multi handle
  char error[CURL_ERROR_SIZE] = "";
  std::optional<Clock::time_point> last_data;                  // set once the connection stands
  std::optional<Clock::time_point> ends_by = request.ends_by;  // else set once it is sent
  bool idle_timed_out = false;
  bool deadline_passed = false;
  std::optional<HeaderFault> header_fault;
  bool body_too_large = false;
  ResponseHeader header;
  std::string body;
};

}  // namespace daxl::cli
