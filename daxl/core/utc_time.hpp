#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// The dates of a trust file: RFC 3339 date-times in UTC and whole days.
namespace daxl {

// The time of a trust file's dates and of a verification: microseconds since
// the epoch, so that every year that a date can name (0000 to 9999) fits,
// which the system clock's nanoseconds do not.
struct TrustClock {
  using duration = std::chrono::microseconds;
  using time_point = std::chrono::sys_time<duration>;
  static time_point now() { return std::chrono::floor<duration>(std::chrono::system_clock::now()); }
};

// An RFC 3339 date-time in UTC ("Z" or "+00:00", any fraction of a second),
// or a date, which stands for the first instant of that day, or with
// `end_of_day`, the last. No value when the text is neither.
std::optional<TrustClock::time_point> parse_utc_time(std::string_view text, bool end_of_day = false);

}  // namespace daxl
