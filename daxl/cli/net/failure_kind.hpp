#pragma once

#include <cstddef>
#include <string_view>

// What kind of failure ended a request, in words a program can read, and
// which kinds are worth another attempt.
namespace daxl::cli {

enum class FailureKind {
  resolve,       // the host name did not resolve
  connect,       // the connection was refused or could not be made
  tls,           // the TLS handshake was refused (one that times out is a timeout)
  certificate,   // TLS refused the server's certificate
  timeout,       // a connect, handshake or idle time-out, or the fetch's deadline
  reset,         // the connection broke before a whole response
  http,          // the server's answer has a status that is no record, or is no HTTP
  too_large,     // the body is over the bound
  redirect,      // a redirect refused by the rules
  not_a_record,  // the body came whole but is no record
  host_down,     // not tried, or not again: the host is down for the run
  file,          // a local file could not be read
  request,       // the request itself cannot be made (a URL that cannot be used)
};

inline constexpr std::size_t FAILURE_KINDS = static_cast<std::size_t>(FailureKind::request) + 1;

// The kind's name as reports print it: "resolve", "too_large", "host_down".
std::string_view name(FailureKind kind);

// Whether another attempt may succeed: a resolver failure, a refused or
// reset connection, a time-out, and the HTTP statuses 408, 429, 500, 502,
// 503 and 504 (`http_status` is read for FailureKind::http only). Never a
// refused certificate or handshake (a version or cipher below the floor is
// refused again), another status, a body over the bound, a refused redirect,
// or a verdict on the record.
bool is_transient(FailureKind kind, long http_status);

// Whether the failure says that the host cannot be reached at all: a
// resolver failure, a refused connection, and a time-out before any of the
// response header came (connecting, in the handshake, or waiting for the
// answer). A stall after the header, or any answer, shows a host that is up.
bool counts_toward_down(FailureKind kind, bool header_arrived);

// Whether the status asks the client to slow down: 429 and 503.
bool asks_to_slow_down(long http_status);

}  // namespace daxl::cli
