#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// A server's Retry-After header: how long it asks a client to wait.
namespace daxl::cli {

// The longest wait a Retry-After is read as; a longer one, or one past any
// number, is read as this. Far beyond any wait honoured, and small enough
// that a time point plus it cannot overflow.
inline constexpr std::chrono::seconds MAX_RETRY_AFTER{1'000'000'000};

// The wait that the Retry-After `value` asks for: delta-seconds, or an HTTP
// date (the IMF-fixdate, and the obsolete RFC 850 and asctime forms) less
// `now`; a date already past asks for no wait, and any wait is at most
// MAX_RETRY_AFTER. Blanks around the value are ignored. Returns nothing for
// a value of neither form, or a date that is none (31 February).
std::optional<std::chrono::seconds> parse_retry_after(std::string_view value,
                                                      std::chrono::system_clock::time_point now);

}  // namespace daxl::cli
