#include "daxl/cli/net/transfer_response.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "daxl/cli/net/fetch_failure.hpp"
#include "daxl/cli/net/retry_after.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/failure.hpp"

namespace daxl::cli {
namespace {

// The Location header's target, resolved and encoded as libcurl does for the
// redirects it follows itself. `url` is the URL requested, `shown` the same
// as a message may show it.
std::optional<std::string> redirect_target(CURL* easy, const std::string& url, const Message& shown) {
  const CurlLibrary& curl = curl_library();
  curl_header* location = nullptr;
  if (curl.easy_header(easy, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK || !*location->value) {
    return std::nullopt;
  }
  const UrlHandle target = new_url_handle();
  char* resolved = nullptr;
  if (curl.url_set(target.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl.url_set(target.get(), CURLUPART_URL, location->value,
                   CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl.url_get(target.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) {
    throw FetchFailure("unusable redirect target \"" + quoted_url(location->value) + "\" from " + shown,
                       {.kind = FailureKind::redirect, .header_arrived = true});
  }
  const std::unique_ptr<char, decltype(CurlLibrary::free)> owned(resolved, curl.free);
  return std::string(resolved);
}

}  // namespace

HttpResponse transfer_response(Transfer& transfer) {
  const CurlLibrary& curl = curl_library();
  // libcurl takes a connection closed inside the header for a complete response.
  if (!transfer.header.complete())
    throw FetchFailure("cannot fetch " + transfer.shown + ": the response ended inside its header",
                       {.kind = FailureKind::reset, .header_arrived = transfer.header.started()});
  HttpResponse response;
  curl.easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
  long version = 0;
  curl.easy_getinfo(transfer.easy.get(), CURLINFO_HTTP_VERSION, &version);
  response.multiplexed = version == CURL_HTTP_VERSION_2_0;
  response.reason = transfer.header.reason();
  curl_header* retry_after = nullptr;
  if (curl.easy_header(transfer.easy.get(), "Retry-After", 0, CURLH_HEADER, -1, &retry_after) == CURLHE_OK)
    response.retry_after = parse_retry_after(retry_after->value, std::chrono::system_clock::now());
  if (response.status / 100 == 3)
    response.location = redirect_target(transfer.easy.get(), transfer.request.url, transfer.shown);
  response.body = std::move(transfer.body);
  response.ends_by = *transfer.ends_by;  // set when it was sent
  return response;
}

}  // namespace daxl::cli
