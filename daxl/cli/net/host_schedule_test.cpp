#include "daxl/cli/net/host_schedule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "daxl/cli/net/retry_after.hpp"

namespace daxl::cli {
namespace {

using namespace std::chrono_literals;
using Time = ScheduleClock::time_point;

const Time START = Time{} + 1h;
constexpr auto ATTEMPT_DEADLINE = 60s;

ScheduleLimits limits(long per_key = 8, long in_all = 64, std::optional<double> host_rate = std::nullopt) {
  return {per_key, in_all, host_rate, DEFAULT_RETRIES, BATCH_REQUEST_BOUND, ATTEMPT_DEADLINE};
}

// The shortest waits, so that times are known.
double no_jitter() { return 0.0; }

// Queues `count` requests to `host`, numbered from `first`, and notes whose
// they are in `hosts`.
void enqueue(HostSchedule& schedule, std::map<RequestId, std::string>& hosts, const std::string& host,
             std::size_t count, RequestId first = 0, Time now = START) {
  for (RequestId id = first; id < first + count; ++id) {
    schedule.enqueue(id, host, "https://" + host + ":443", now);
    hosts[id] = host;
  }
}

// How a fake server answers one attempt.
struct Answer {
  ScheduleClock::duration after;                        // from when it was sent
  std::optional<FailedAttempt> failure = std::nullopt;  // none for a success
  bool header_arrived = true;
  bool http2 = false;
};

using Server = std::function<Answer(const std::string& host, RequestId id, Time sent)>;

struct Driven {
  std::map<std::string, std::vector<Time>> sent;  // by host
  std::set<RequestId> succeeded;
  std::vector<Ended> ended;
  Time finished;
};

// Drives `schedule` as its caller would, the clock jumping from one event to
// the next, until no request is left.
Driven drive(HostSchedule& schedule, const std::map<RequestId, std::string>& hosts, const Server& server,
             Time now = START) {
  Driven run;
  std::multimap<Time, std::pair<RequestId, Answer>> under_way;  // by when each answers
  for (;;) {
    const Turn turn = schedule.poll(now);
    run.ended.insert(run.ended.end(), turn.ended.begin(), turn.ended.end());
    for (const RequestId id : turn.send) {
      run.sent[hosts.at(id)].push_back(now);
      const Answer answer = server(hosts.at(id), id, now);
      under_way.emplace(now + answer.after, std::pair(id, answer));
    }
    std::optional<Time> next = turn.wake;
    if (!under_way.empty() && (!next || under_way.begin()->first < *next)) next = under_way.begin()->first;
    if (!next) break;
    now = *next;
    while (!under_way.empty() && under_way.begin()->first <= now) {
      const auto [id, answer] = under_way.begin()->second;
      under_way.erase(under_way.begin());
      if (!answer.failure) {
        schedule.succeeded(id, answer.http2, now);
        run.succeeded.insert(id);
      } else if (const auto decision = schedule.failed(id, *answer.failure, answer.header_arrived, now);
                 const auto* ended = std::get_if<Ended>(&decision)) {
        run.ended.push_back(*ended);
      }
    }
  }
  run.finished = now;
  return run;
}

std::vector<ScheduleClock::duration> gaps(const std::vector<Time>& times) {
  std::vector<ScheduleClock::duration> between;
  for (std::size_t i = 1; i < times.size(); ++i) between.push_back(times[i] - times[i - 1]);
  return between;
}

// The time between two sends at `rate` a second, to the microsecond.
std::chrono::microseconds interval(double rate) {
  return std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(1.0 / rate));
}

std::chrono::microseconds to_micros(ScheduleClock::duration duration) {
  return std::chrono::round<std::chrono::microseconds>(duration);
}

const FailedAttempt TOO_MANY{FailureKind::http, 429};
const FailedAttempt UNAVAILABLE{FailureKind::http, 503};
constexpr std::size_t SUMMARY_SIZE = 20;

TEST(HostSchedule, ADeadHostIsDownAfterThreeConnectionFailuresInARow) {
  const struct {
    FailureKind kind;
    ScheduleClock::duration after;
  } cases[] = {{FailureKind::connect, 15s}, {FailureKind::resolve, 10ms}, {FailureKind::timeout, 15s}};
  for (const auto& c : cases) {
    HostSchedule schedule(limits(), no_jitter);
    std::map<RequestId, std::string> hosts;
    enqueue(schedule, hosts, "dead.example", 1000);
    const Driven run = drive(schedule, hosts, [&](const std::string&, RequestId, Time) {
      return Answer{c.after, FailedAttempt{c.kind}, false};
    });
    // Two at once before any answer; the third failure ends the others, at
    // once, those waiting to be retried among them.
    EXPECT_LE(run.sent.at("dead.example").size(), 5u) << name(c.kind);
    EXPECT_EQ(run.finished, START + 2 * c.after) << name(c.kind);
    ASSERT_EQ(run.ended.size(), 1000u) << name(c.kind);
    for (const Ended& ended : run.ended) {
      EXPECT_EQ(ended.kind, FailureKind::host_down);
      EXPECT_EQ(ended.reason, GiveUpReason::host_down);
    }
    const auto summary = schedule.failing_hosts(20).most;
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].failures[static_cast<std::size_t>(c.kind)], run.sent.at("dead.example").size());
    EXPECT_EQ(summary[0].failures[static_cast<std::size_t>(FailureKind::host_down)], 1000u);

    // The host stays down for the run, its queue empty or not.
    schedule.enqueue(5000, "dead.example", "http://dead.example:80", run.finished);
    const Turn later = schedule.poll(run.finished);
    EXPECT_TRUE(later.send.empty());
    ASSERT_EQ(later.ended.size(), 1u);
    EXPECT_EQ(later.ended[0].kind, FailureKind::host_down);
    EXPECT_EQ(later.ended[0].attempts, 0);
  }
}

TEST(HostSchedule, OnlyConnectionFailuresInARowMakeAHostDown) {
  const struct {
    std::string what;
    FailedAttempt failure;
    bool header_arrived;
    bool third_succeeds;  // every third attempt to the host succeeds instead
    bool down;
  } cases[] = {
      {"two refusals, then a success", FailedAttempt{FailureKind::connect}, false, true, false},
      {"a stall after the header", FailedAttempt{FailureKind::timeout}, true, false, false},
      {"a reset", FailedAttempt{FailureKind::reset}, false, false, false},
      {"a stall before the header", FailedAttempt{FailureKind::timeout}, false, false, true},
  };
  for (const auto& c : cases) {
    HostSchedule schedule(limits(), no_jitter);
    std::map<RequestId, std::string> hosts;
    enqueue(schedule, hosts, "flaky.example", 10);
    std::size_t attempts = 0;
    const Driven run = drive(schedule, hosts, [&](const std::string&, RequestId, Time) {
      if (c.third_succeeds && attempts++ % 3 == 2) return Answer{15s};
      return Answer{15s, c.failure, c.header_arrived};
    });
    const bool down =
        std::ranges::any_of(run.ended, [](const Ended& e) { return e.reason == GiveUpReason::host_down; });
    EXPECT_EQ(down, c.down) << c.what;
    // Every request ended, one way or the other.
    EXPECT_EQ(run.succeeded.size() + run.ended.size(), 10u) << c.what;
  }
}

TEST(HostSchedule, ConnectionsToAHostGrowFromTwoToItsCapOnceOneAnswers) {
  HostSchedule schedule(limits(8), no_jitter);
  std::map<RequestId, std::string> hosts;
  enqueue(schedule, hosts, "a.example", 20);
  EXPECT_EQ(schedule.poll(START).send, (std::vector<RequestId>{0, 1}));
  EXPECT_TRUE(schedule.poll(START + 5s).send.empty());
  schedule.succeeded(0, false, START + 10s);
  EXPECT_EQ(schedule.poll(START + 10s).send, (std::vector<RequestId>{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(schedule.poll(START + 10s).send.empty());
  // An answer, even one that is no record, shows the way open.
  schedule.failed(1, FailedAttempt{FailureKind::http, 404}, true, START + 11s);
  EXPECT_EQ(schedule.poll(START + 11s).send, (std::vector<RequestId>{9}));
}

TEST(HostSchedule, Http2RequestsShareOneConnectionOfTheTotal) {
  for (const bool http2 : {false, true}) {
    // Four connections in all: two to each host before either answers.
    HostSchedule schedule(limits(8, 4), no_jitter);
    std::map<RequestId, std::string> hosts;
    enqueue(schedule, hosts, "a.example", 20);
    enqueue(schedule, hosts, "b.example", 20, 100);
    EXPECT_EQ(schedule.poll(START).send, (std::vector<RequestId>{0, 1, 100, 101}));
    schedule.succeeded(0, http2, START + 1s);
    const auto sent = schedule.poll(START + 1s).send;
    if (http2) {
      // Up to the cap on a's one connection, b's two untouched.
      EXPECT_EQ(sent, (std::vector<RequestId>{2, 3, 4, 5, 6, 7, 8}));
    } else {
      // Each of a's requests a connection of its own, within the four.
      EXPECT_EQ(sent, (std::vector<RequestId>{2}));
    }
  }
}

TEST(HostSchedule, ARetryAfterPausesTheWholeHostAndNoOther) {
  const auto system_now = std::chrono::sys_days{std::chrono::year(2025) / 3 / 14} + 12h;
  for (const std::string value : {"120", "Fri, 14 Mar 2025 12:02:00 GMT"}) {
    const auto retry_after = parse_retry_after(value, system_now);
    ASSERT_EQ(retry_after, 120s) << value;
    HostSchedule schedule(limits(), no_jitter);
    std::map<RequestId, std::string> hosts;
    enqueue(schedule, hosts, "busy.example", 10);
    EXPECT_EQ(schedule.poll(START).send, (std::vector<RequestId>{0, 1}));

    const auto decision = schedule.failed(0, FailedAttempt{FailureKind::http, 429, retry_after}, true, START + 1s);
    ASSERT_TRUE(std::holds_alternative<RetryAt>(decision)) << value;
    EXPECT_EQ(std::get<RetryAt>(decision).at, START + 121s);
    schedule.succeeded(1, false, START + 1s);
    const Turn paused = schedule.poll(START + 1s);
    EXPECT_TRUE(paused.send.empty()) << value;
    EXPECT_EQ(paused.wake, START + 121s) << value;

    schedule.enqueue(100, "calm.example", "https://calm.example:443", START + 2s);
    EXPECT_EQ(schedule.poll(START + 2s).send, (std::vector<RequestId>{100})) << value;
    EXPECT_TRUE(schedule.poll(START + 120s).send.empty()) << value;
    // The retry first, being the oldest.
    EXPECT_EQ(schedule.poll(START + 121s).send, (std::vector<RequestId>{0})) << value;
  }
}

TEST(HostSchedule, RetriesA503AfterItsWait) {
  HostSchedule schedule(limits(), no_jitter);
  std::map<RequestId, std::string> hosts;
  enqueue(schedule, hosts, "once.example", 1);
  std::size_t attempts = 0;
  const Driven run = drive(schedule, hosts, [&](const std::string&, RequestId, Time) {
    return attempts++ == 0 ? Answer{100ms, UNAVAILABLE} : Answer{100ms};
  });
  EXPECT_EQ(run.succeeded, (std::set<RequestId>{0}));
  EXPECT_TRUE(run.ended.empty());
  // Sent again half a second after the 503, the first retry's shortest wait.
  EXPECT_EQ(run.sent.at("once.example"), (std::vector<Time>{START, START + 600ms}));
  const auto summary = schedule.failing_hosts(20).most;
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0].failures[static_cast<std::size_t>(FailureKind::http)], 1u);
  EXPECT_EQ(summary[0].waited, 500ms);
}

// A server that answers its host's attempts in 100 ms, one at a time, with a
// 429 at those numbered in `limited` (from 0).
Driven run_limited(HostSchedule& schedule, std::size_t requests, std::set<std::size_t> limited) {
  std::map<RequestId, std::string> hosts;
  enqueue(schedule, hosts, "limited.example", requests);
  std::size_t attempts = 0;
  return drive(schedule, hosts, [&](const std::string&, RequestId, Time) {
    return limited.contains(attempts++) ? Answer{100ms, TOO_MANY} : Answer{100ms};
  });
}

TEST(HostSchedule, A429SetsTheRateToHalfTheSuccessesOfTheLastSecondThenItGrows) {
  HostSchedule schedule(limits(1), no_jitter);
  const Driven run = run_limited(schedule, 45, {14});
  EXPECT_EQ(run.succeeded.size(), 45u);
  const auto& sent = run.sent.at("limited.example");
  ASSERT_EQ(sent.size(), 46u);
  // Sent as fast as answered, then paused for the retry's wait.
  EXPECT_EQ(sent[14], START + 1400ms);
  EXPECT_EQ(sent[15], START + 2s);
  // Nine successes in the second before the 429 (at 0.6 s to 1.4 s): 4.5 a
  // second, and after 20 successes twice that: no request sent at the rate
  // learned has been refused yet.
  const auto after = gaps({sent.begin() + 15, sent.end()});
  EXPECT_EQ(to_micros(after.front()), interval(4.5));
  EXPECT_EQ(to_micros(after.back()), interval(4.5 * 2));
  EXPECT_TRUE(std::ranges::is_sorted(after, std::ranges::greater{}));
  EXPECT_EQ(std::ranges::count_if(after, [](auto gap) { return to_micros(gap) == interval(4.5); }), 20);
}

// Once a request sent at the learned rate is refused, the rate learned
// then grows by a twentieth after every 20 successes.
TEST(HostSchedule, ARateRefusedAtItselfGrowsByATwentieth) {
  HostSchedule schedule(limits(1), no_jitter);
  const Driven run = run_limited(schedule, 70, {14, 40});
  EXPECT_EQ(run.succeeded.size(), 70u);
  const auto& sent = run.sent.at("limited.example");
  ASSERT_EQ(sent.size(), 72u);
  const auto after = gaps({sent.begin() + 41, sent.end()});
  const auto rate = [](ScheduleClock::duration gap) { return 1 / std::chrono::duration<double>(gap).count(); };
  EXPECT_NEAR(rate(after.back()), rate(after.front()) * (1 + RATE_GROWTH), 0.001);
  EXPECT_EQ(std::ranges::count(after, after.front()), SUCCESSES_TO_GROW);
}

TEST(HostSchedule, ALearnedRateIsNeverBelowOneASecond) {
  HostSchedule schedule(limits(1), no_jitter);
  const Driven run = run_limited(schedule, 5, {0});
  const auto& sent = run.sent.at("limited.example");
  ASSERT_EQ(sent.size(), 6u);
  for (const auto gap : gaps({sent.begin() + 1, sent.end()})) EXPECT_EQ(to_micros(gap), interval(1.0));
}

TEST(HostSchedule, TheHostRateCapsEveryRate) {
  // Before anything is learned ...
  HostSchedule capped(limits(8, 64, 2.0), no_jitter);
  const Driven steady = run_limited(capped, 10, {});
  for (const auto gap : gaps(steady.sent.at("limited.example"))) EXPECT_EQ(to_micros(gap), interval(2.0));
  // ... and as the rate learned grows: from 1 a second (half of the 2 let
  // through) by a twentieth every 20 successes, past 2 after about 300.
  HostSchedule learning(limits(1, 64, 2.0), no_jitter);
  const Driven learned = run_limited(learning, 400, {14});
  EXPECT_EQ(learned.succeeded.size(), 400u);
  const auto after = gaps(learned.sent.at("limited.example"));
  EXPECT_EQ(to_micros(after[15]), interval(1.0));
  EXPECT_EQ(to_micros(after.back()), interval(2.0));
  for (const auto gap : after) EXPECT_GE(to_micros(gap), interval(2.0));
}

TEST(HostSchedule, KeepsALearnedRateAfterItsQueueEmpties) {
  HostSchedule schedule(limits(1), no_jitter);
  const Driven first = run_limited(schedule, 1, {0});
  ASSERT_EQ(first.succeeded.size(), 1u);
  std::map<RequestId, std::string> hosts;
  enqueue(schedule, hosts, "limited.example", 3, 10, first.finished);
  const Driven again = drive(
      schedule, hosts, [](const std::string&, RequestId, Time) { return Answer{1ms}; }, first.finished);
  for (const auto gap : gaps(again.sent.at("limited.example"))) EXPECT_EQ(to_micros(gap), interval(1.0));
}

TEST(HostSchedule, OneHostAnswering503ToEverythingSpendsNoOtherHostsRetries) {
  HostSchedule schedule(limits(), no_jitter);
  std::map<RequestId, std::string> hosts;
  // Queued in turns, so that the failing host is never far ahead.
  for (RequestId id = 0; id < 1000; ++id) {
    enqueue(schedule, hosts, "failing.example", 1, id);
    if (id % 50 == 0) enqueue(schedule, hosts, "fine.example", 1, 10'000 + id);
  }
  std::set<RequestId> asked;
  const Driven run = drive(schedule, hosts, [&](const std::string& host, RequestId id, Time) {
    // The fine host answers each request at its second attempt.
    if (host == "fine.example" && !asked.insert(id).second) return Answer{50ms};
    return Answer{50ms, UNAVAILABLE};
  });
  EXPECT_EQ(std::ranges::count_if(run.succeeded, [](RequestId id) { return id >= 10'000; }), 20);
  std::size_t failing_retries = 0;
  for (const Ended& ended : run.ended) {
    if (ended.id < 10'000) failing_retries += std::max(ended.attempts - 1, 0);
  }
  EXPECT_GT(failing_retries, 0u);
  EXPECT_LE(failing_retries, HOST_RETRY_FLOOR + 1000 / REQUESTS_PER_RETRY);
  const auto summary = schedule.failing_hosts(1).most;
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0].host, "failing.example");
  EXPECT_GT(summary[0].waited, 0s);
}

// A limiter of 20 requests a second to one host, as nginx's limit_req: a
// request that would take the host more than `burst` requests ahead of that
// rate is refused with a 429, without Retry-After, and not counted.
class Limiter {
 public:
  explicit Limiter(double burst) : burst_(burst) {}

  bool lets_through(Time now) {
    constexpr double RATE = 20;
    // As nginx counts: the request's own share less what the time since the
    // last one let through has paid.
    const double ahead =
        last_ ? std::max(0.0, ahead_ + 1 - RATE * std::chrono::duration<double>(now - *last_).count()) : 0;
    if (ahead > burst_) return false;
    ahead_ = ahead;
    last_ = now;
    return true;
  }

 private:
  const double burst_;
  double ahead_ = 0;
  std::optional<Time> last_;
};

TEST(HostSchedule, FindsTheRateOfALimitedHostWithDefaultRetries) {
  const struct {
    double burst;
    ScheduleClock::duration round_trip;
  } cases[] = {{0, 20ms}, {0, 200ms}, {10, 20ms}, {10, 200ms}};
  for (const auto& c : cases) {
    std::mt19937 engine(1);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    HostSchedule schedule(limits(), [&] { return uniform(engine); });
    std::map<RequestId, std::string> hosts;
    enqueue(schedule, hosts, "limited.example", 200);
    Limiter limiter(c.burst);
    const Driven run = drive(schedule, hosts, [&](const std::string&, RequestId, Time sent) {
      return limiter.lets_through(sent) ? Answer{c.round_trip} : Answer{c.round_trip, TOO_MANY};
    });
    const auto round_trip_ms = std::chrono::duration_cast<std::chrono::milliseconds>(c.round_trip).count();
    EXPECT_EQ(run.succeeded.size(), 200u) << c.burst << ' ' << round_trip_ms;
    EXPECT_TRUE(run.ended.empty()) << c.burst << ' ' << round_trip_ms;
    std::cout << "200 requests to a host limited to 20 a second, burst " << c.burst << ", round trip " << round_trip_ms
              << " ms: " << run.sent.at("limited.example").size() << " sent in "
              << std::chrono::duration<double>(run.finished - START).count() << " s\n";
  }
}

// A redirect's target waits for its own host's turn, keeping its place in
// line and its attempts: with one connection to b.example, the hop there
// waits while b.example's own request is under way; the answer that
// redirected it counts for a.example; and a hop is not another attempt.
TEST(HostSchedule, ARedirectIsQueuedUnderItsTargetsHost) {
  HostSchedule schedule(limits(1), no_jitter);
  schedule.enqueue(1, "a.example", "https://a.example:443", START);
  schedule.enqueue(2, "b.example", "https://b.example:443", START);
  EXPECT_EQ(schedule.poll(START).send, (std::vector<RequestId>{1, 2}));
  schedule.redirected(1, "b.example", "https://b.example:443", false, START + 10ms);
  const Turn waiting = schedule.poll(START + 10ms);
  EXPECT_TRUE(waiting.send.empty());
  EXPECT_TRUE(waiting.ended.empty());
  schedule.succeeded(2, false, START + 20ms);
  EXPECT_EQ(schedule.poll(START + 20ms).send, (std::vector<RequestId>{1}));
  // Its second attempt, after a 503 at the hop, is its first retry.
  const AttemptDecision retry = schedule.failed(1, UNAVAILABLE, true, START + 30ms);
  ASSERT_TRUE(std::holds_alternative<RetryAt>(retry));
  EXPECT_EQ(std::get<RetryAt>(retry).at, START + 30ms + 500ms);
  EXPECT_EQ(schedule.poll(START + 530ms).send, (std::vector<RequestId>{1}));
  const AttemptDecision ended = schedule.failed(1, {FailureKind::http, 404}, true, START + 540ms);
  ASSERT_TRUE(std::holds_alternative<Ended>(ended));
  EXPECT_EQ(std::get<Ended>(ended).attempts, 2);
  const auto failing = schedule.failing_hosts(20).most;
  ASSERT_EQ(failing.size(), 1u);
  EXPECT_EQ(failing[0].host, "b.example");
}

// Past MAX_IDLE_FAILED_HOSTS, the records of failed hosts with nothing
// queued go, and the summary counts them among the others.
TEST(HostSchedule, RecordsOfIdleFailedHostsAreBounded) {
  HostSchedule schedule(limits(), no_jitter);
  const std::size_t hosts = MAX_IDLE_FAILED_HOSTS + 5;
  for (RequestId id = 0; id < hosts; ++id) {
    schedule.enqueue(id, "h" + std::to_string(id), "https://h" + std::to_string(id) + ":443", START);
    ASSERT_EQ(schedule.poll(START).send.size(), 1u);
    static_cast<void>(schedule.failed(id, {FailureKind::http, 404}, true, START));
  }
  const FailingHosts failing = schedule.failing_hosts(SUMMARY_SIZE);
  EXPECT_EQ(failing.most.size(), SUMMARY_SIZE);
  EXPECT_EQ(failing.most.size() + failing.others, hosts);
}

}  // namespace
}  // namespace daxl::cli
