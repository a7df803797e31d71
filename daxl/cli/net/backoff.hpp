#pragma once

#include <chrono>
#include <optional>
#include <variant>

#include "daxl/cli/net/failure_kind.hpp"

// When to try a failed request again, if at all: a randomised doubling wait,
// a server's Retry-After within reason, and a bound on the whole request.
namespace daxl::cli {

using ScheduleClock = std::chrono::steady_clock;

// The wait before the first retry; each later one doubles it ...
inline constexpr std::chrono::seconds FIRST_BACKOFF{1};
// ... up to this, so that a host back from a blip is not left idle for long.
inline constexpr std::chrono::seconds MAX_BACKOFF{30};
// A longer Retry-After is honoured up to this; a server that asks for an
// hour or a day does not hold a run for that long.
inline constexpr std::chrono::seconds MAX_HONOURED_RETRY_AFTER{300};
// Retries of one request unless --retries says otherwise.
inline constexpr int DEFAULT_RETRIES = 3;
// A batch request ends within this of being read: four attempts of at most a
// minute each, and the waits between them.
inline constexpr std::chrono::seconds BATCH_REQUEST_BOUND{600};

// The bound on a single request (verify-url) with `retries` retries, each
// attempt at most `attempt_deadline`: every attempt in full, and one wait of
// MAX_HONOURED_RETRY_AFTER.
std::chrono::seconds single_request_bound(int retries, std::chrono::seconds attempt_deadline);

// The wait before retry `retry` (1 for the first): half of the doubling wait
// for that retry, plus `random` (in [0, 1)) times the other half, so 0.5 to
// 1 s, then 1 to 2 s, ..., at most 15 to 30 s; or the server's
// `retry_after`, up to MAX_HONOURED_RETRY_AFTER, where that is longer.
// REQUIRES: retry >= 1.
ScheduleClock::duration retry_wait(int retry, std::optional<std::chrono::seconds> retry_after, double random);

// How an attempt failed.
struct FailedAttempt {
  FailureKind kind;
  long http_status = 0;  // for FailureKind::http
  std::optional<std::chrono::seconds> retry_after = std::nullopt;
};

// What a request may spend.
struct RequestBounds {
  int retries;                               // after the first attempt
  ScheduleClock::time_point read_at;         // when the request was read
  ScheduleClock::duration bound;             // the whole request ends within this of read_at
  ScheduleClock::duration attempt_deadline;  // the longest one attempt takes
};

enum class GiveUpReason {
  not_transient,      // another attempt would fail the same way
  retries_exhausted,  // the request's retries are spent
  budget_spent,       // its host's, or the run's, retries are spent
  bound_passed,       // the next attempt could not end within the request's bound
  host_down,          // its host is down for the run
};

struct RetryAt {
  ScheduleClock::time_point at;
};

struct GiveUp {
  GiveUpReason reason;
  std::optional<std::chrono::seconds> asked_wait;  // the server's Retry-After, as it asked
};

using RetryDecision = std::variant<RetryAt, GiveUp>;

// Whether the request whose attempt number `attempts` just failed as
// `failure` at `now` is tried again after `wait` (from retry_wait), or
// given up, and why, in this order: not transient; its retries spent;
// `host_refuses` (its host down, or its host's or the run's retries spent);
// or a next attempt that, waited for and run in full, would end after the
// request's bound.
RetryDecision decide_retry(const FailedAttempt& failure, int attempts, const RequestBounds& bounds,
                           std::optional<GiveUpReason> host_refuses, ScheduleClock::duration wait,
                           ScheduleClock::time_point now);

}  // namespace daxl::cli
