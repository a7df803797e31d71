#include "daxl/cli/net/fetch.hpp"

#include <memory>
#include <utility>

namespace daxl::cli {

FetchRules single_fetch_rules(std::chrono::seconds idle_timeout, std::chrono::seconds deadline, int retries) {
  return {.limits = {.per_host = 1, .total = 1},
          .policy = {.retries = retries},
          .bound = single_request_bound(retries, deadline),
          .idle_timeout = idle_timeout,
          .deadline = deadline};
}

FetchedRecord fetch_record(const std::string& url, const HttpSettings& settings) {
  const auto make_client = [&settings](ConnectionSharing) {
    return curl_http_client(settings.trusted_roots, settings.connect_timeout);
  };
  return fetch_one(make_client, url, single_fetch_rules(settings.idle_timeout, settings.deadline, settings.retries));
}

FetchedRecord fetch_record(const std::string& url, TrustedRoots trusted_roots, int retries) {
  return fetch_record(url, HttpSettings{.trusted_roots = std::move(trusted_roots),
                                        .connect_timeout = FETCH_TIMEOUT,
                                        .idle_timeout = FETCH_TIMEOUT,
                                        .deadline = FETCH_DEADLINE,
                                        .retries = retries});
}

}  // namespace daxl::cli
