/*
 * Turns a Retry-After value into a wait. Delta-seconds are tried first, then the three HTTP date
 * forms in turn, each parsed by its own function over a fresh Reader, so a form that fails leaves
 * nothing consumed for the next. Each date parser reads left to right and refuses the first
 * mismatch or any trailing text. It then hands its fields to time_point_of, which refuses
 * impossible dates; the wait is that date less now, clamped between zero and MAX_RETRY_AFTER.
 */
#include "daxl/cli/net/retry_after.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace daxl::cli {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// Only whether a weekday name is present counts; name() returns its position wrapped in an
// optional, so Monday's 0 still counts as found, and the weekday is never checked against the
// date.
constexpr std::array<std::string_view, 7> DAY_NAMES = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> LONG_DAY_NAMES = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                            "Friday", "Saturday", "Sunday"};
// A name's position plus one is its month number, as month_number() computes.
constexpr std::array<std::string_view, 12> MONTH_NAMES = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// An RFC 850 date's two-digit year is the one nearest now, taking the past
// for a year more than this far ahead.
constexpr int MAX_YEARS_AHEAD = 50;

// Reads a date from left to right; each read takes what it matched, or
// nothing, and says which.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  bool take(std::string_view literal) {
    // The match is case-sensitive, so "sun" or "gmt" in lower case is refused.
    if (!rest_.starts_with(literal)) return false;
    rest_.remove_prefix(literal.size());
    return true;
  }

  // Exactly `count` digits, as a number.
  std::optional<int> number(std::size_t count) {
    // On any failure rest_ is left as it was, since the digits are removed only after all of them
    // passed.
    if (rest_.size() < count) return std::nullopt;
    int value = 0;
    for (const char c : rest_.substr(0, count)) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    rest_.remove_prefix(count);
    return value;
  }

  // The position in `names` of the name that comes next.
  template <std::size_t N>
  std::optional<int> name(const std::array<std::string_view, N>& names) {
    // The first name that matches wins; no name in these tables is a prefix of another in the same
    // table, so their order does not change the result.
    for (std::size_t i = 0; i < N; ++i)
      if (take(names[i])) return static_cast<int>(i);
    return std::nullopt;
  }

  bool at_end() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

struct Date {
  int year, month, day;  // month from 1
};

// "08:49:37", as a time since midnight.
std::optional<seconds> time_of_day(Reader& in) {
  const auto hour = in.number(2);
  if (!hour || !in.take(":")) return std::nullopt;
  const auto minute = in.number(2);
  if (!minute || !in.take(":")) return std::nullopt;
  const auto second = in.number(2);
  // 60 is a leap second.
  if (!second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  return std::chrono::hours(*hour) + std::chrono::minutes(*minute) + seconds(*second);
}

std::optional<std::chrono::sys_seconds> time_point_of(const Date& date, std::optional<seconds> time) {
  const std::chrono::year_month_day day{std::chrono::year(date.year), std::chrono::month(date.month),
                                        std::chrono::day(date.day)};
  // The time is checked here too, so callers may pass on an unchecked time_of_day() result;
  // day.ok() refuses 31 February and day 00.
  if (!time || !day.ok()) return std::nullopt;
  return std::chrono::sys_days(day) + *time;
}

std::optional<int> month_number(Reader& in) {
  const auto month = in.name(MONTH_NAMES);
  return month ? std::optional(*month + 1) : std::nullopt;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<std::chrono::sys_seconds> imf_fixdate(Reader in) {
  if (!in.name(DAY_NAMES) || !in.take(", ")) return std::nullopt;
  const auto day = in.number(2);
  if (!day || !in.take(" ")) return std::nullopt;
  const auto month = month_number(in);
  if (!month || !in.take(" ")) return std::nullopt;
  const auto year = in.number(4);
  if (!year || !in.take(" ")) return std::nullopt;
  const auto time = time_of_day(in);
  if (!in.take(" GMT") || !in.at_end()) return std::nullopt;
  return time_point_of({*year, *month, *day}, time);
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
std::optional<std::chrono::sys_seconds> rfc850_date(Reader in, int this_year) {
  if (!in.name(LONG_DAY_NAMES) || !in.take(", ")) return std::nullopt;
  const auto day = in.number(2);
  if (!day || !in.take("-")) return std::nullopt;
  const auto month = month_number(in);
  if (!month || !in.take("-")) return std::nullopt;
  const auto two_digits = in.number(2);
  if (!two_digits || !in.take(" ")) return std::nullopt;
  const auto time = time_of_day(in);
  if (!in.take(" GMT") || !in.at_end()) return std::nullopt;
  // Worked example with this_year 2030: "81" gives 2081, more than 2080, so 1981; "80" gives 2080
  // and is kept.
  int year = this_year - this_year % 100 + *two_digits;
  if (year > this_year + MAX_YEARS_AHEAD) year -= 100;
  // Worked example with this_year 2099: "01" gives 2001, which is at most 2049, so it becomes
  // 2101.
  if (year <= this_year + MAX_YEARS_AHEAD - 100) year += 100;
  return time_point_of({year, *month, *day}, time);
}

// "Sun Nov  6 08:49:37 1994"
std::optional<std::chrono::sys_seconds> asctime_date(Reader in) {
  if (!in.name(DAY_NAMES) || !in.take(" ")) return std::nullopt;
  const auto month = month_number(in);
  if (!month || !in.take(" ")) return std::nullopt;
  // Two spaces then one digit, or one space then two digits: "Nov 6" with a single space fails,
  // because number(2) meets "6 ".
  const auto day = in.take(" ") ? in.number(1) : in.number(2);
  if (!day || !in.take(" ")) return std::nullopt;
  const auto time = time_of_day(in);
  if (!in.take(" ")) return std::nullopt;
  const auto year = in.number(4);
  if (!year || !in.at_end()) return std::nullopt;
  return time_point_of({*year, *month, *day}, time);
}

std::optional<seconds> delta_seconds(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  seconds::rep value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // Clamping after each digit keeps the value at most MAX_RETRY_AFTER, so multiplying by ten
    // never overflows however many digits follow.
    value = std::min(value * 10 + (c - '0'), MAX_RETRY_AFTER.count());
  }
  return seconds(value);
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view BLANKS = " \t";
  const auto first = text.find_first_not_of(BLANKS);
  // An all-blank value becomes empty, which delta_seconds() and every date form refuse.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

}  // namespace

std::optional<seconds> parse_retry_after(std::string_view value, system_clock::time_point now) {
  value = trimmed(value);
  if (const auto delay = delta_seconds(value)) return delay;
  // The year is taken from now in UTC, floored to the day, and is used only by the RFC 850 form.
  const int this_year =
      static_cast<int>(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(now)).year());
  auto date = imf_fixdate(Reader(value));
  // Each form gets its own Reader over the untouched value.
  if (!date) date = rfc850_date(Reader(value), this_year);
  if (!date) date = asctime_date(Reader(value));
  if (!date) return std::nullopt;
  // In whole seconds, where the year 9999 is no overflow; the date is whole
  // seconds, so rounding now down rounds the wait up.
  return std::clamp(*date - std::chrono::floor<seconds>(now), seconds(0), MAX_RETRY_AFTER);
}

}  // namespace daxl::cli
