#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daxl/cli/net/outcome.hpp"
#include "daxl/cli/net/trusted_roots.hpp"

// HTTP GETs, several at a time, behind one small interface: libcurl serves the
// program, and tests of what is built on top use an in-memory client. libcurl
// is loaded and initialised by curl_library.cpp when a client is made, so
// that the commands that never fetch do not pay for loading it; beyond that
// only the client's own files call it: http_client.cpp (its event loop) and
// the transfer_*.cpp files (a transfer's set-up, response and failure).
namespace daxl::cli {

// A GET to make, with its own bounds: a request that waits on a slow server
// holds up no other.
struct HttpRequest {
  std::string url;                    // http or https
  std::chrono::seconds idle_timeout;  // longest wait for the next byte
  // The longest time for the whole fetch this request is part of, as failures
  // name it, and when it ends: the hops of one fetch share it. The first
  // hop's runs from when it is sent, not while it waits for a connection.
  std::chrono::seconds deadline;
  std::optional<std::chrono::steady_clock::time_point> ends_by;  // none for a fetch's first hop
  // Over a shared client, whether the request may wait for a connection to
  // its host that is still being set up, to share it over HTTP/2: only once
  // the host has answered over HTTP/2, so that until then each of its first
  // requests tries a connection of its own and a dead host is known soon.
  bool wait_to_share = false;
};

struct HttpResponse {
  long status = 0;
  std::string reason;  // the status line's reason phrase, as the server sent it
  // For a 3xx response with a Location header: its target, resolved against
  // the requested URL and percent-encoded where needed.
  std::optional<std::string> location;
  std::string body;  // raw bytes, at most MAX_RECORD_BYTES
  // The wait that a Retry-After header asks for, when one came that reads.
  std::optional<std::chrono::seconds> retry_after = std::nullopt;
  // When the fetch must end: the request's ends_by, else its deadline from
  // when it was sent.
  std::chrono::steady_clock::time_point ends_by{};
  // Whether it came over HTTP/2, whose connection the host's other requests
  // share.
  bool multiplexed = false;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Starts a GET of `request.url`; redirects are not followed. Returns the
  // number that its completion will carry: 0 for the client's first request,
  // then 1, 2 and so on. Its failure is its outcome, given by wait(); only a
  // failure of the client as a whole (libcurl that cannot be loaded), a
  // SystemFailure, leaves here.
  virtual std::size_t start(HttpRequest request) = 0;

  // Waits until one or more started requests have ended and returns their
  // outcomes, each once. Returns nothing only when no request is left to end.
  // A request's outcome is its response, whatever its status, or its
  // failure: a ValueFailure for a URL that cannot be used, a SystemFailure
  // for every network, TLS, timeout or protocol failure (conflicting
  // Content-Length values among them) and for a header or body above its cap.
  // Only a failure of the client as a whole, a SystemFailure, leaves here.
  // Returns soon, perhaps with nothing, once wake() was called or `until`
  // passed.
  virtual std::vector<Completion<HttpResponse>> wait(std::optional<std::chrono::steady_clock::time_point> until) = 0;

  // From any thread: makes the wait() under way, or else the next one,
  // return soon, so that its caller can start requests that came meanwhile.
  // Never fails: a client that cannot be woken at once looks for a wake
  // often enough.
  virtual void wake() noexcept = 0;
};

// How requests share connections. Without sharing (verify-url), each has a
// connection of its own, closed after its response ("Connection: close").
// Shared (verify-batch), an HTTPS request waits for an HTTP/2 connection to
// its host rather than open another, and HTTP/2 connections are kept alive
// and multiplex requests; an HTTP/1 connection still carries one request, as
// a response the server sent unasked on it would pass for the next one's.
// Plain http requests never wait to share. At most `per_host` connections
// are open to one host and `total` in all.
struct ConnectionSharing {
  long per_host;
  long total;
};

// The client the program fetches with: one libcurl multi handle, libcurl
// loaded when the client is made (throwing SystemFailure when it cannot be). User information in a URL is never
// sent, and URLs in failure descriptions show it as "***". TLS is held to the
// floor of tls_floor.hpp and verifies chain and host name against
// `trusted_roots` only. The proxy variables of the environment are honoured.
// A connection that does not stand within `connect_timeout` fails its
// request. Connections are shared as `sharing` says, else one for each
// request.
std::unique_ptr<HttpClient> curl_http_client(TrustedRoots trusted_roots, std::chrono::seconds connect_timeout,
                                             std::optional<ConnectionSharing> sharing = std::nullopt);

}  // namespace daxl::cli
