#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>

// Everything that touches libcurl stays behind http_get, so that libcurl can
// later be loaded only when a command fetches.
namespace daxl::cli {

// Certificates already read (a --cacert file), used as they are: the file is
// never opened again, so the bytes checked are the bytes trusted.
struct PemCertificates {
  std::string text;
};

// A PEM file or a hashed directory of them (the program's own roots), which
// OpenSSL reads as each connection needs.
struct RootsLocation {
  std::string path;
};

using TrustedRoots = std::variant<RootsLocation, PemCertificates>;

struct HttpSettings {
  // The only roots that TLS trusts, for the server and an HTTPS proxy alike.
  TrustedRoots trusted_roots;
  std::chrono::seconds connect_timeout;
  std::chrono::seconds idle_timeout;  // longest wait for the next byte
  std::chrono::seconds deadline;      // longest time for a whole fetch, redirects included
};

struct HttpResponse {
  long status = 0;
  std::string reason;  // the status line's reason phrase, as the server sent it
  // For a 3xx response with a Location header: its target, resolved against
  // the requested URL and percent-encoded where needed.
  std::optional<std::string> location;
  std::string body;  // raw bytes, at most MAX_RECORD_BYTES
};

// One HTTP/1.1 GET of an http or https URL, ended by `ends_by` (the
// deadline of the fetch it is part of); redirects are not followed. User
// information in the URL is never sent, and URLs in failure descriptions show
// it as "***". TLS is held to the floor of tls_floor.hpp and verifies chain
// and host name against the settings' trusted roots only. The proxy
// variables of the environment are honoured. Throws ValueFailure for a URL
// that cannot be used, SystemFailure for every network, TLS, timeout or
// protocol failure (conflicting Content-Length values among them) and for a
// header or body above its cap.
HttpResponse http_get(const std::string& url, const HttpSettings& settings,
                      std::chrono::steady_clock::time_point ends_by);

}  // namespace daxl::cli
