/*
 * Parses the dates of a trust file: a date, or a date followed by a time of day in UTC.
 * `parse_utc_time` checks the date part and its calendar validity, then either answers from the
 * date alone or hands the rest to `time_of_day`, which checks hour, minute, second, an optional
 * fraction and the zone. Both rest on `digits`, which reads fixed-width fields. Any deviation
 * gives no value rather than a failure.
 */
#include "daxl/core/utc_time.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace daxl {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The digits of text[at, at + count) as a number, if all are digits.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  // The field must lie inside the text; a short text gives no value.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  const char* first = text.data() + at;
  const auto [end, error] = std::from_chars(first, first + count, value);
  // `from_chars` accepts a leading minus sign, so every character is also checked to be a digit.
  if (error != std::errc() || end != first + count ||
      !std::all_of(first, end, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return value;
}

// The time of day and the zone after a date: "THH:MM:SS[.fraction](Z|+00:00)".
std::optional<nanoseconds> time_of_day(std::string_view text) {
  // Ten characters are the least the form allows: "THH:MM:SS" and a one-letter zone.
  if (text.size() < 10 || (text[0] != 'T' && text[0] != 't') || text[3] != ':' || text[6] != ':') return std::nullopt;
  const auto hour = digits(text, 1, 2), minute = digits(text, 4, 2), second = digits(text, 7, 2);
  // 60 is a leap second, which RFC 3339 allows; it runs into the next minute.
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  std::size_t at = 9;
  nanoseconds fraction{0};
  if (at < text.size() && text[at] == '.') {
    std::size_t end = ++at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == at) return std::nullopt;
    long long scale = 100'000'000;  // fractions finer than the clock's are cut off below
    // The first digit counts in tenths of a second, each next one a tenth of that; past the ninth
    // digit the scale is zero and the loop stops. Example: ".5" gives 500,000,000 ns.
    for (std::size_t i = at; i < end && scale > 0; ++i, scale /= 10) fraction += nanoseconds((text[i] - '0') * scale);
    at = end;
  }
  const std::string_view zone = text.substr(at);
  // Only UTC is accepted; "-00:00" and any other offset are refused.
  if (zone != "Z" && zone != "z" && zone != "+00:00") return std::nullopt;
  return hours(*hour) + minutes(*minute) + seconds(*second) + fraction;
}

}  // namespace

std::optional<TrustClock::time_point> parse_utc_time(std::string_view text, bool end_of_day) {
  // The date is "YYYY-MM-DD" at fixed places: a two-digit year or a sign in front fails here.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  if (!year || !month || !day) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // Calendar validity: month 13, or 29 February of a year that is not a leap year, gives no value.
  if (!date.ok()) return std::nullopt;
  const TrustClock::time_point midnight{std::chrono::sys_days(date)};
  // The last instant of a day is the next midnight less one tick of the clock: "2026-12-16" gives
  // 23:59:59.999999 of that day.
  if (text.size() == 10) return end_of_day ? midnight + days(1) - TrustClock::duration(1) : midnight;
  const auto since_midnight = time_of_day(text.substr(10));
  if (!since_midnight) return std::nullopt;
  // Nanoseconds are cut down to the clock's microseconds: ".9999999" gives 999,999 µs.
  return midnight + std::chrono::floor<TrustClock::duration>(*since_midnight);
}

}  // namespace daxl
