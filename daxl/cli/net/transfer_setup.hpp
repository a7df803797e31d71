#pragma once

#include <chrono>

#include "daxl/cli/net/transfer.hpp"
#include "daxl/cli/net/trusted_roots.hpp"

// How each transfer of the program's HTTP client is set up: the libcurl
// options it runs with and the callbacks that take its response.
namespace daxl::cli {

// What every transfer of one client is set up with.
struct TransferOptions {
  const TrustedRoots* trusted_roots;  // REQUIRES: outlives the transfer, which uses it uncopied
  std::chrono::seconds connect_timeout;
  const curl_slist* headers;  // from request_headers(); REQUIRES: outlives the transfer
  bool shared;                // connections are shared as ConnectionSharing tells
};

// The header lines every request carries besides Host and User-Agent, made
// once for a client. Throws std::bad_alloc when libcurl has no memory.
HeaderList request_headers();

// Readies `transfer` for its request: the URL, parsed without its user
// information, on a new easy handle with every option set and the callbacks
// that fill the transfer's header, body and times. Throws ValueFailure for
// a URL that cannot be used, SystemFailure when libcurl refuses an option,
// std::bad_alloc when it has no memory.
void set_up_transfer(Transfer& transfer, const TransferOptions& options);

}  // namespace daxl::cli
