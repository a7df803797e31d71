#pragma once

#include <chrono>

#include "daxl/cli/net/outcome.hpp"
#include "daxl/cli/net/transfer.hpp"

// The words for a transfer that failed: what went wrong, the URL as it may
// be shown, and what to do about a certificate that TLS refused.
namespace daxl::cli {

// Why `transfer` ended with `code` (CURLE_OPERATION_TIMEDOUT for one that
// the client ended for its waits or its deadline, as the transfer's flags
// then say), as its outcome tells it: a ValueFailure for a URL that cannot
// be used, else a SystemFailure. `connect_timeout` is the client's; with
// `own_roots`, TLS trusted the program's own roots rather than --cacert's.
CaughtFailure transfer_failure(CURLcode code, const Transfer& transfer, std::chrono::seconds connect_timeout,
                               bool own_roots);

}  // namespace daxl::cli
