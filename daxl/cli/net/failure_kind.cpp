#include "daxl/cli/net/failure_kind.hpp"

#include <algorithm>
#include <array>

namespace daxl::cli {
namespace {

// In the order of the enumeration.
constexpr std::array<std::string_view, FAILURE_KINDS> NAMES = {
    "resolve",   "connect",  "tls",          "certificate", "timeout", "reset",   "http",
    "too_large", "redirect", "not_a_record", "host_down",   "file",    "request",
};

// A request time-out, a rate limit, and the server errors that say "not
// now" (a gateway or a backend briefly away) rather than "never".
constexpr std::array<long, 6> TRANSIENT_STATUSES = {408, 429, 500, 502, 503, 504};

}  // namespace

std::string_view name(FailureKind kind) { return NAMES[static_cast<std::size_t>(kind)]; }

bool is_transient(FailureKind kind, long http_status) {
  switch (kind) {
    case FailureKind::resolve:
    case FailureKind::connect:
    case FailureKind::timeout:
    case FailureKind::reset:
      return true;
    case FailureKind::http:
      return std::ranges::find(TRANSIENT_STATUSES, http_status) != TRANSIENT_STATUSES.end();
    default:
      return false;
  }
}

bool counts_toward_down(FailureKind kind, bool header_arrived) {
  if (header_arrived) return false;
  return kind == FailureKind::resolve || kind == FailureKind::connect || kind == FailureKind::timeout;
}

bool asks_to_slow_down(long http_status) { return http_status == 429 || http_status == 503; }

}  // namespace daxl::cli
