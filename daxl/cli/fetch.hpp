#pragma once

#include <chrono>
#include <string>

#include "daxl/cli/http_client.hpp"

namespace daxl::cli {

// Bound on setting up a connection and on each wait for data; not a limit on
// the whole transfer.
inline constexpr std::chrono::seconds FETCH_TIMEOUT{15};
inline constexpr int MAX_REDIRECTS = 10;
// Redirects to one address beyond this are a loop, even within MAX_REDIRECTS.
inline constexpr int MAX_REDIRECTS_TO_ONE_ADDRESS = 4;

// GETs an http or https URL, trusting only the program's trusted-root file,
// follows redirects (301, 302, 303, 307, 308; never from https to plain http)
// and returns the body as it came, once it has been checked to be strict
// UTF-8. Throws ValueFailure for a URL without the http or https scheme or
// otherwise unusable, and for a body that is not UTF-8; SystemFailure for
// network, TLS, timeout, redirect and HTTP status failures.
std::string _fetch(const std::string& url);

// The same with the trusted roots and the waits given, as tests need.
std::string _fetch(const std::string& url, const HttpSettings& settings);

}  // namespace daxl::cli
