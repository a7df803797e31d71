#include "daxl/cli/net/retry_after.hpp"

#include <gtest/gtest.h>

#include <string>

namespace daxl::cli {
namespace {

using namespace std::chrono_literals;
using std::chrono::seconds;
using std::chrono::sys_days;

struct Case {
  std::string value;
  std::optional<seconds> wait;
};

void expect_waits(const std::vector<Case>& cases, std::chrono::system_clock::time_point now) {
  for (const Case& c : cases) EXPECT_EQ(parse_retry_after(c.value, now), c.wait) << '"' << c.value << '"';
}

// Sunday 6 November 1994, 08:49:00 UTC.
const std::chrono::system_clock::time_point NOW = sys_days{1994y / std::chrono::November / 6} + 8h + 49min;

TEST(RetryAfter, ReadsDeltaSeconds) {
  expect_waits(
      {
          {"120", 120s},
          {"0", 0s},
          {" \t120 ", 120s},
          {"007", 7s},
          // Past any wait honoured: read as the most, never wrapped round.
          {"99999999999999999999999999", MAX_RETRY_AFTER},
          {"", std::nullopt},
          {"  ", std::nullopt},
          {"-5", std::nullopt},
          {"+5", std::nullopt},
          {"1.5", std::nullopt},
          {"12a", std::nullopt},
          {"1 2", std::nullopt},
      },
      NOW);
}

TEST(RetryAfter, ReadsEachFormOfHttpDateAsTheWaitFromNow) {
  expect_waits(
      {
          {"Sun, 06 Nov 1994 08:49:37 GMT", 37s},
          {"Sunday, 06-Nov-94 08:49:37 GMT", 37s},
          {"Sun Nov  6 08:49:37 1994", 37s},
          {"Mon, 07 Nov 1994 08:49:00 GMT", 86400s},
          {" Sun, 06 Nov 1994 08:49:37 GMT\t", 37s},
          // A date past, or now: no wait at all.
          {"Sun, 06 Nov 1994 08:48:00 GMT", 0s},
          {"Sun, 06 Nov 1994 08:49:00 GMT", 0s},
          {"Thu, 01 Jan 1970 00:00:00 GMT", 0s},
          {"Fri, 31 Dec 9999 23:59:59 GMT", MAX_RETRY_AFTER},
          // The weekday is not checked against the date.
          {"Mon, 06 Nov 1994 08:49:37 GMT", 37s},
          // A leap second.
          {"Sun, 06 Nov 1994 08:49:60 GMT", 60s},
      },
      NOW);
}

TEST(RetryAfter, RefusesWhatIsNoDateOfTheGrammar) {
  expect_waits(
      {
          {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},    {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
          {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},    {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
          {"Sun, 06 Nov 1994 08:49:61 GMT", std::nullopt},    {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
          {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
          {"Sun, 06 Nov 1994 08:49:37", std::nullopt},        {"Sun, 06 Nov 1994 08:49:37 GMT x", std::nullopt},
          {"Sun 06 Nov 1994 08:49:37 GMT", std::nullopt},     {"sun, 06 nov 1994 08:49:37 gmt", std::nullopt},
          {"Sun, 06 Nox 1994 08:49:37 GMT", std::nullopt},    {"Sun, 06 Nov 1994 8:49:37 GMT", std::nullopt},
          {"Sunday, 06-Nov-1994 08:49:37 GMT", std::nullopt}, {"Sun, 06-Nov-94 08:49:37 GMT", std::nullopt},
          {"Sun Nov 6 08:49:37 1994", std::nullopt},          {"Sun Nov  6 08:49:37 1994 GMT", std::nullopt},
          {"Sun Nov 06 08:49:37 94", std::nullopt},
      },
      NOW);
}

TEST(RetryAfter, RoundsAWaitUpToTheSecond) {
  // Half a second after NOW, a date 37 s after it is still 37 s away once
  // rounded up: a retry is never sent before the time asked.
  EXPECT_EQ(parse_retry_after("Sun, 06 Nov 1994 08:49:37 GMT", NOW + 500ms), 37s);
}

TEST(RetryAfter, ReadsATwoDigitYearAsTheOneAtMostFiftyYearsAhead) {
  const auto now = sys_days{2030y / std::chrono::January / 1};
  expect_waits(
      {
          {"Wednesday, 01-Jan-31 00:00:00 GMT", 365 * 24h},
          {"Tuesday, 01-Jan-30 00:00:00 GMT", 0s},
          // 2080 is fifty years ahead, so kept (and read as the most);
          // 2081 would be more, so it is 1981.
          {"Monday, 01-Jan-80 00:00:00 GMT", MAX_RETRY_AFTER},
          {"Thursday, 01-Jan-81 00:00:00 GMT", 0s},
      },
      now);
}

}  // namespace
}  // namespace daxl::cli
