#include "daxl/cli/net/fetch.hpp"

#include <memory>
#include <utility>

#include "daxl/cli/net/record_fetcher.hpp"

namespace daxl::cli {

FetchedRecord fetch_record(HttpClient& client, const std::string& url, std::chrono::seconds idle_timeout,
                           std::chrono::seconds deadline) {
  RecordFetcher fetcher(client, idle_timeout, deadline);
  fetcher.start(url);
  return take(std::move(fetcher.wait().front().outcome));
}

FetchedRecord fetch_record(const std::string& url, const HttpSettings& settings) {
  const std::unique_ptr<HttpClient> client = curl_http_client(settings.trusted_roots, settings.connect_timeout);
  return fetch_record(*client, url, settings.idle_timeout, settings.deadline);
}

FetchedRecord fetch_record(const std::string& url, TrustedRoots trusted_roots) {
  return fetch_record(url, HttpSettings{.trusted_roots = std::move(trusted_roots),
                                        .connect_timeout = FETCH_TIMEOUT,
                                        .idle_timeout = FETCH_TIMEOUT,
                                        .deadline = FETCH_DEADLINE});
}

}  // namespace daxl::cli
