/*
 * Tests the retry schedule: the randomised doubling wait and its cap, how a server's Retry-After
 * lengthens it, the bound on a single request, and the order in which decide_retry gives up.
 */
#include "daxl/cli/net/backoff.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "daxl/cli/net/retry_after.hpp"

namespace daxl::cli {
namespace {

using namespace std::chrono_literals;
using std::chrono::seconds;

TEST(Backoff, WaitsARandomisedDoublingFromOneSecondUpToThirty) {
  struct Case {
    int retry;
    double random;
    ScheduleClock::duration wait;
  };
  // For retry 5 with random 0.5, the doubling is 1 s doubled four times, 16 s; half of that is 8
  // s, plus 0.5 times 8 s, gives 12 s. Retry 6 reaches 32 s, which is capped at 30 s, so the wait
  // is 15 s plus up to 15 s.
  const Case cases[] = {
      {1, 0.0, 500ms}, {1, 0.5, 750ms}, {2, 0.0, 1s},      {3, 0.0, 2s},  {4, 0.0, 4s},     {5, 0.0, 8s},
      {5, 0.5, 12s},   {6, 0.0, 15s},   {6, 0.5, 22500ms}, {7, 0.0, 15s}, {1000, 0.0, 15s},
  };
  for (const Case& c : cases) EXPECT_EQ(retry_wait(c.retry, std::nullopt, c.random), c.wait) << c.retry;
  // Retries up to 64 check that the wait stays at the cap however high the retry number goes. The
  // exponent is held to 10 here so that the shift stays in range; 1024 s is already far over the
  // 30 s cap.
  for (int retry = 1; retry <= 64; ++retry) {
    const auto doubling =
        std::min<ScheduleClock::duration>(FIRST_BACKOFF * (1LL << std::min(retry - 1, 10)), MAX_BACKOFF);
    for (const double random : {0.0, 0.25, 0.999999}) {
      const auto wait = retry_wait(retry, std::nullopt, random);
      EXPECT_GE(wait, doubling / 2) << retry;
      EXPECT_LT(wait, doubling) << retry;
    }
  }
}

TEST(Backoff, HonoursALongerRetryAfterUpToFiveMinutes) {
  struct Case {
    int retry;
    seconds retry_after;
    ScheduleClock::duration wait;
  };
  // Retry 6 with a 10 s Retry-After keeps its 15 s backoff, since the longer of the two wins. 301
  // s and a whole day both drop to 300 s.
  const Case cases[] = {
      {1, 10s, 10s}, {1, 0s, 500ms},  // shorter than the backoff: the backoff stands
      {6, 10s, 15s}, {1, 300s, 300s}, {1, 301s, 300s}, {1, 86400s, 300s}, {1, MAX_RETRY_AFTER, 300s},
  };
  for (const Case& c : cases) EXPECT_EQ(retry_wait(c.retry, c.retry_after, 0.0), c.wait) << c.retry_after.count();
}

TEST(Backoff, BoundsASingleRequestByItsAttemptsAndOneLongWait) {
  // With no retries and 60 s attempts, one attempt of 60 s plus one 300 s wait gives 360 s. Three
  // retries make four attempts, 240 s, plus 300 s.
  EXPECT_EQ(single_request_bound(0, 60s), 360s);
  EXPECT_EQ(single_request_bound(3, 60s), 540s);
}

TEST(Backoff, DecidesToRetryOnlyWhatIsTransientWithinEveryBound) {
  const auto read_at = ScheduleClock::time_point{} + 1h;
  // Every case fails at since_read after read_at, against a 600 s bound with 60 s attempts and
  // three retries.
  const RequestBounds bounds{DEFAULT_RETRIES, read_at, BATCH_REQUEST_BOUND, 60s};
  const FailedAttempt refused{FailureKind::connect};
  const FailedAttempt unavailable{FailureKind::http, 503, 300s};
  struct Case {
    FailedAttempt failure;
    int attempts;
    std::optional<GiveUpReason> host_refuses;
    ScheduleClock::duration wait;
    ScheduleClock::duration since_read;
    RetryDecision decision;
  };
  // In the second case, retrying at 75 s plus a 4 s wait gives 79 s. The certificate case, whose
  // host is also down, shows that not_transient is checked before host_refuses.
  const Case cases[] = {
      {refused, 1, std::nullopt, 1s, 15s, RetryAt{read_at + 16s}},
      {refused, 3, std::nullopt, 4s, 75s, RetryAt{read_at + 79s}},
      {refused, 4, std::nullopt, 8s, 100s, GiveUp{GiveUpReason::retries_exhausted, std::nullopt}},
      {FailedAttempt{FailureKind::http, 404}, 1, std::nullopt, 1s, 1s,
       GiveUp{GiveUpReason::not_transient, std::nullopt}},
      {FailedAttempt{FailureKind::certificate}, 1, GiveUpReason::host_down, 1s, 1s,
       GiveUp{GiveUpReason::not_transient, std::nullopt}},
      {refused, 1, GiveUpReason::budget_spent, 1s, 1s, GiveUp{GiveUpReason::budget_spent, std::nullopt}},
      {refused, 1, GiveUpReason::host_down, 1s, 1s, GiveUp{GiveUpReason::host_down, std::nullopt}},
      // Waited for and run in full, the next attempt would end at 610 s:
      // given up now, saying how long the server asked to wait.
      {unavailable, 1, std::nullopt, 300s, 250s, GiveUp{GiveUpReason::bound_passed, 300s}},
      // ... and at 600 s exactly, it is tried.
      {unavailable, 1, std::nullopt, 300s, 240s, RetryAt{read_at + 540s}},
  };
  for (const Case& c : cases) {
    const auto decision = decide_retry(c.failure, c.attempts, bounds, c.host_refuses, c.wait, read_at + c.since_read);
    if (const auto* retry = std::get_if<RetryAt>(&c.decision)) {
      ASSERT_TRUE(std::holds_alternative<RetryAt>(decision)) << name(c.failure.kind) << ' ' << c.attempts;
      EXPECT_EQ(std::get<RetryAt>(decision).at, retry->at);
    } else {
      const auto& expected = std::get<GiveUp>(c.decision);
      ASSERT_TRUE(std::holds_alternative<GiveUp>(decision)) << name(c.failure.kind) << ' ' << c.attempts;
      EXPECT_EQ(std::get<GiveUp>(decision).reason, expected.reason) << name(c.failure.kind) << ' ' << c.attempts;
      EXPECT_EQ(std::get<GiveUp>(decision).asked_wait, expected.asked_wait);
    }
  }
}

}  // namespace
}  // namespace daxl::cli
