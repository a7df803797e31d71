#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "daxl/cli/http_client.hpp"

namespace daxl::cli {

// Bound on setting up a connection and on each wait for data; not a limit on
// the whole transfer.
inline constexpr std::chrono::seconds FETCH_TIMEOUT{15};
// Bound on the whole fetch, redirects included, so that a server sending a
// byte now and then within each wait cannot keep the program running.
inline constexpr std::chrono::seconds FETCH_DEADLINE{60};
inline constexpr int MAX_REDIRECTS = 10;
// Redirects to one address beyond this are a loop, even within MAX_REDIRECTS.
inline constexpr int MAX_REDIRECTS_TO_ONE_ADDRESS = 4;

struct FetchedRecord {
  std::string body;
  std::string url;  // where the body came from, after redirects
};

// GETs an http or https URL, trusting only the program's trusted-root file,
// follows redirects (301, 302, 303, 307, 308; never from https to plain http)
// and returns the body as it came, once it has been checked to be strict
// UTF-8. User information in the URL or a redirect target is never sent, and
// is shown as "***" in failure descriptions. Throws ValueFailure for a URL
// without the http or https scheme or otherwise unusable, and for a body that
// is not UTF-8; SystemFailure for network, TLS, timeout (FETCH_TIMEOUT for
// each wait, FETCH_DEADLINE for all), redirect and HTTP status failures, and
// for a body over MAX_RECORD_BYTES. `ca_certificates` replaces the program's
// own roots when given (the PEM text that read_ca_file returns).
FetchedRecord fetch_record(const std::string& url, std::optional<std::string> ca_certificates = std::nullopt);

// The same with the trusted roots, the waits and the deadline given, as
// tests need.
FetchedRecord fetch_record(const std::string& url, const HttpSettings& settings);

}  // namespace daxl::cli
