#pragma once

#include <chrono>
#include <string>

#include "daxl/cli/net/fetched_record.hpp"
#include "daxl/cli/net/http_client.hpp"

// One record fetched on its own, as verify-url fetches it; a batch runs its
// fetches together through RecordFetcher (record_fetcher.hpp).
namespace daxl::cli {

// Bound on setting up a connection and on each wait for data; not a limit on
// the whole transfer.
inline constexpr std::chrono::seconds FETCH_TIMEOUT{15};
// Bound on the whole fetch, redirects included, so that a server sending a
// byte now and then within each wait cannot keep the program running.
inline constexpr std::chrono::seconds FETCH_DEADLINE{60};

struct HttpSettings {
  // The only roots that TLS trusts, for the server and an HTTPS proxy alike.
  TrustedRoots trusted_roots;
  std::chrono::seconds connect_timeout;
  std::chrono::seconds idle_timeout;  // longest wait for the next byte
  std::chrono::seconds deadline;      // longest time for a whole fetch, redirects included
};

// One fetch through `client`, as RecordFetcher makes it; throws the failure
// that ends it.
FetchedRecord fetch_record(HttpClient& client, const std::string& url, std::chrono::seconds idle_timeout,
                           std::chrono::seconds deadline);

// One fetch through the program's HTTP client (curl_http_client), trusting
// `settings.trusted_roots` only. User information in the URL or a redirect
// target is never sent, and is shown as "***" in failure descriptions.
// Throws as RecordFetcher::wait() tells.
FetchedRecord fetch_record(const std::string& url, const HttpSettings& settings);

// The same with FETCH_TIMEOUT for each wait and FETCH_DEADLINE for all,
// trusting `trusted_roots` only (as choose_trusted_roots gives them).
FetchedRecord fetch_record(const std::string& url, TrustedRoots trusted_roots);

}  // namespace daxl::cli
