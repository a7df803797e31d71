#pragma once

#include <chrono>
#include <string>

#include "daxl/cli/net/fetched_record.hpp"
#include "daxl/cli/net/http_client.hpp"
#include "daxl/cli/net/scheduled_fetches.hpp"

// One record fetched on its own, as verify-url fetches it; a batch runs its
// fetches together (batch/fetch.hpp), by the same rules.
namespace daxl::cli {

// Bound on setting up a connection and on each wait for data; not a limit on
// the whole transfer.
inline constexpr std::chrono::seconds FETCH_TIMEOUT{15};
// Bound on each attempt, redirects included, so that a server sending a
// byte now and then within each wait cannot keep the program running.
inline constexpr std::chrono::seconds FETCH_DEADLINE{60};

struct HttpSettings {
  // The only roots that TLS trusts, for the server and an HTTPS proxy alike.
  TrustedRoots trusted_roots;
  std::chrono::seconds connect_timeout;
  std::chrono::seconds idle_timeout;  // longest wait for the next byte
  std::chrono::seconds deadline;      // longest time for an attempt, redirects included
  int retries = 0;                    // of a transient failure (--retries)
};

// The rules of a fetch on its own: one hop at a time, `retries` retries of
// a transient failure, the whole within single_request_bound.
FetchRules single_fetch_rules(std::chrono::seconds idle_timeout, std::chrono::seconds deadline, int retries);

// One fetch through the program's HTTP client (curl_http_client), each
// request on a connection of its own, trusting `settings.trusted_roots`
// only. User information in the URL or a redirect target is never sent, and
// is shown as "***" in failure descriptions. Throws as ScheduledFetches::Done
// tells.
FetchedRecord fetch_record(const std::string& url, const HttpSettings& settings);

// The same with FETCH_TIMEOUT for each wait and FETCH_DEADLINE for each
// attempt, trusting `trusted_roots` only (as choose_trusted_roots gives
// them).
FetchedRecord fetch_record(const std::string& url, TrustedRoots trusted_roots, int retries = 0);

}  // namespace daxl::cli
