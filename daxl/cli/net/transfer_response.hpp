#pragma once

#include "daxl/cli/net/http_client.hpp"
#include "daxl/cli/net/transfer.hpp"

// What a transfer that libcurl ended without an error brought.
namespace daxl::cli {

// The response of `transfer`, its body moved out: status, reason phrase, a
// 3xx response's Location resolved against the URL requested, and when the
// fetch must end. Throws SystemFailure when the connection closed inside
// the header, or the Location target cannot be resolved.
HttpResponse transfer_response(Transfer& transfer);

}  // namespace daxl::cli
