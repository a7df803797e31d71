#include "daxl/cli/net/backoff.hpp"

#include <algorithm>

namespace daxl::cli {

std::chrono::seconds single_request_bound(int retries, std::chrono::seconds attempt_deadline) {
  return (retries + 1) * attempt_deadline + MAX_HONOURED_RETRY_AFTER;
}

// Equal jitter: at least half of the doubling wait, so that a retry never
// comes back at once to a server that is limiting its rate (a client that
// retried a 429 at once was blocked for longer), and the other half at
// random, so that requests that failed together do not come back together.
ScheduleClock::duration retry_wait(int retry, std::optional<std::chrono::seconds> retry_after, double random) {
  std::chrono::seconds doubling = FIRST_BACKOFF;
  for (int i = 1; i < retry && doubling < MAX_BACKOFF; ++i) doubling *= 2;
  const std::chrono::duration<double> half = std::min(doubling, MAX_BACKOFF) / 2.0;
  auto wait = std::chrono::duration_cast<ScheduleClock::duration>(half + random * half);
  if (retry_after) wait = std::max<ScheduleClock::duration>(wait, std::min(*retry_after, MAX_HONOURED_RETRY_AFTER));
  return wait;
}

RetryDecision decide_retry(const FailedAttempt& failure, int attempts, const RequestBounds& bounds,
                           std::optional<GiveUpReason> host_refuses, ScheduleClock::duration wait,
                           ScheduleClock::time_point now) {
  const auto give_up = [&](GiveUpReason reason) { return GiveUp{reason, failure.retry_after}; };
  if (!is_transient(failure.kind, failure.http_status)) return give_up(GiveUpReason::not_transient);
  if (attempts > bounds.retries) return give_up(GiveUpReason::retries_exhausted);
  if (host_refuses) return give_up(*host_refuses);
  if (now + wait + bounds.attempt_deadline > bounds.read_at + bounds.bound) return give_up(GiveUpReason::bound_passed);
  return RetryAt{now + wait};
}

}  // namespace daxl::cli
