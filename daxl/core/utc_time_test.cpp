/*
 * Checks `parse_utc_time` against exact instants: the first and last instant of a date, a time
 * with either zone spelling, a fraction, a leap day, and years at both ends of the range. Texts
 * wrong in the date, the time, the separator, the fraction or the zone must give no value.
 */
#include "daxl/core/utc_time.hpp"

#include <gtest/gtest.h>

namespace daxl {
namespace {

using std::chrono::hours;

TEST(ParseUtcTime, DateTimesInUtcAndDates) {
  using std::chrono::sys_days;
  const auto at = [](int y, unsigned m, unsigned d) {
    return TrustClock::time_point(sys_days(std::chrono::year(y) / m / d));
  };
  EXPECT_EQ(parse_utc_time("2026-12-16"), at(2026, 12, 16));
  // The last instant of a day is one microsecond, the clock's tick, before the next midnight.
  EXPECT_EQ(parse_utc_time("2026-12-16", true), at(2026, 12, 17) - std::chrono::microseconds(1));
  EXPECT_EQ(parse_utc_time("2026-12-16T10:20:30Z"),
            at(2026, 12, 16) + hours(10) + std::chrono::minutes(20) + std::chrono::seconds(30));
  // A lower-case "t" and the offset "+00:00" are accepted; ".5" adds half a second.
  EXPECT_EQ(parse_utc_time("2026-12-16t10:20:30.5+00:00"),
            at(2026, 12, 16) + hours(10) + std::chrono::minutes(20) + std::chrono::milliseconds(30500));
  EXPECT_EQ(parse_utc_time("2024-02-29T00:00:00z"), at(2024, 2, 29));
  // Every year a date can name fits, far from the epoch too.
  EXPECT_EQ(parse_utc_time("0001-01-01"), at(1, 1, 1));
  // Seven fraction digits are cut down to six, so 59 s and 9999999 tenths of a microsecond become
  // 59,999,999 µs.
  EXPECT_EQ(parse_utc_time("9999-12-31T23:59:59.9999999Z", true),
            at(9999, 12, 31) + hours(23) + std::chrono::minutes(59) + std::chrono::microseconds(59'999'999));
  for (const std::string bad :
       {"2026-13-01", "2023-02-29", "2026-12-16T24:00:00Z", "2026-12-16T10:20Z", "2026-12-16 10:20:30Z",
        "2026-12-16T10:20:30", "2026-12-16T10:20:30.Z", "26-12-16", "2026-12-16T10:20:30-00:00", "+2026-12-16", ""})
    EXPECT_EQ(parse_utc_time(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace daxl
