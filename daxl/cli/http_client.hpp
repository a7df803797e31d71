#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// Everything that touches libcurl stays behind http_get, so that libcurl can
// later be loaded only when a command fetches.
namespace daxl::cli {

// A record is a few hundred bytes; the cap keeps a hostile server from
// exhausting memory.
inline constexpr std::size_t MAX_BODY_BYTES = 16 * 1024 * 1024;
// Likewise for the header lines of all responses to one request, whatever
// limit the libcurl in use has (some have none).
inline constexpr std::size_t MAX_HEADER_BYTES = 64 * 1024;

struct HttpSettings {
  // The only roots that TLS trusts: a PEM file, or a hashed directory of them.
  std::string trusted_roots;
  std::chrono::seconds connect_timeout;
  std::chrono::seconds idle_timeout;  // longest wait for the next byte
};

struct HttpResponse {
  long status = 0;
  std::string reason;  // the status line's reason phrase, as the server sent it
  // For a 3xx response with a Location header: its target, resolved against
  // the requested URL and percent-encoded where needed.
  std::optional<std::string> location;
  std::string body;  // raw bytes, at most MAX_BODY_BYTES
};

// One HTTP/1.1 GET of an http or https URL; redirects are not followed. TLS
// is 1.2 or newer and verifies chain and host name against the settings'
// trusted roots only. The proxy variables of the environment are honoured.
// Throws ValueFailure for a URL that cannot be used, SystemFailure for every
// network, TLS, timeout or protocol failure and for a header or body above
// its cap.
HttpResponse http_get(const std::string& url, const HttpSettings& settings);

}  // namespace daxl::cli
