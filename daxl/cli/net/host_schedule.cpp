#include "daxl/cli/net/host_schedule.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

namespace daxl::cli {
namespace {

using Time = ScheduleClock::time_point;

std::size_t index(FailureKind kind) { return static_cast<std::size_t>(kind); }

std::size_t total(const std::array<std::size_t, FAILURE_KINDS>& failures) {
  return std::accumulate(failures.begin(), failures.end(), std::size_t{0});
}

// Rates are kept as the time between two sends, so that sends are evenly
// spaced: a limiter with no room for bursts (a leaky bucket) refuses two
// requests close together even when they are within the rate.
ScheduleClock::duration interval(double rate) {
  return std::chrono::duration_cast<ScheduleClock::duration>(std::chrono::duration<double>(1.0 / rate));
}

void forget_old_successes(std::deque<Time>& successes, Time now) {
  while (!successes.empty() && successes.front() <= now - RATE_WINDOW) successes.pop_front();
}

}  // namespace

HostSchedule::HostSchedule(ScheduleLimits limits, std::function<double()> random)
    : limits_(limits), random_(std::move(random)) {}

void HostSchedule::enqueue(RequestId id, std::string host, std::string connection_key, Time now) {
  join_host(host);
  ++run_requests_;
  requests_.emplace(id, Request{std::move(host), std::move(connection_key), now, now, queued_});
  ready_.emplace(queued_++, id);
}

void HostSchedule::redirected(RequestId id, std::string host, std::string connection_key, bool http2, Time now) {
  Request& request = requests_.at(id);
  answered(request, http2, now);
  join_host(host);
  leave_host(std::exchange(request.host, std::move(host)));
  request.connection_key = std::move(connection_key);
  request.waiting_since = now;
  request.hop = true;
  ready_.emplace(request.order, id);
}

Turn HostSchedule::poll(Time now) {
  Turn turn;
  const auto wake_at = [&turn](Time at) {
    if (!turn.wake || at < *turn.wake) turn.wake = at;
  };
  // Retries whose wait is over, and those to a host now down, which end at
  // once rather than when their waits would.
  for (auto retry = retrying_.begin(); retry != retrying_.end();) {
    const Request& request = requests_.at(retry->second);
    if (retry->first > now && !records_.at(request.host).down) {
      ++retry;
      continue;
    }
    ready_.emplace(request.order, retry->second);
    retry = retrying_.erase(retry);
  }
  if (!retrying_.empty()) wake_at(retrying_.begin()->first);
  for (auto entry = ready_.begin(); entry != ready_.end();) {
    const RequestId id = entry->second;
    Request& request = requests_.at(id);
    const HostRecord& record = records_.at(request.host);
    Time earliest = std::max(now, record.paused_until);
    if (rate_of(record)) earliest = std::max(earliest, record.next_send);
    std::optional<GiveUpReason> refused;
    if (record.down) {
      refused = GiveUpReason::host_down;
    } else if (earliest + limits_.attempt_deadline > request.queued_at + limits_.bound) {
      refused = GiveUpReason::bound_passed;
    }
    if (refused) {
      turn.ended.push_back(give_up(id, *refused));
      entry = ready_.erase(entry);
    } else if (earliest > now) {
      wake_at(earliest);
      ++entry;
    } else if (!may_connect(live_.at(request.host).keys[request.connection_key])) {
      ++entry;  // until an attempt under way ends
    } else {
      send(request, now);
      turn.send.push_back(id);
      entry = ready_.erase(entry);
    }
  }
  return turn;
}

void HostSchedule::succeeded(RequestId id, bool http2, Time now) {
  answered(requests_.at(id), http2, now);
  forget(id);
}

bool HostSchedule::multiplexed(RequestId id) const {
  const Request& request = requests_.at(id);
  const auto& keys = live_.at(request.host).keys;
  const auto key = keys.find(request.connection_key);
  return key != keys.end() && key->second.http2;
}

AttemptDecision HostSchedule::failed(RequestId id, const FailedAttempt& failure, bool header_arrived, Time now) {
  Request& request = requests_.at(id);
  LiveHost& live = live_.at(request.host);
  HostRecord& record = records_.at(request.host);
  ++record.failures[index(failure.kind)];
  request.last_failure = failure;
  change(live.keys.at(request.connection_key), [header_arrived](Connections& connections) {
    --connections.under_way;
    connections.answered = connections.answered || header_arrived;
  });
  if (header_arrived) {
    live.connection_failures = 0;
  } else if (counts_toward_down(failure.kind, header_arrived) && ++live.connection_failures >= FAILURES_TO_DOWN) {
    record.down = true;
  }
  // Any other answer is a request the host served, as far as its rate goes.
  const bool slow_down_asked = failure.kind == FailureKind::http && asks_to_slow_down(failure.http_status);
  if (failure.kind == FailureKind::http && !slow_down_asked) note_success(live, record, now);

  const auto wait = retry_wait(request.attempts, failure.retry_after, random_());
  if (slow_down_asked) slow_down(live, record, request, wait, now);
  const RequestBounds bounds{limits_.retries, request.queued_at, limits_.bound, limits_.attempt_deadline};
  const RetryDecision decision = decide_retry(failure, request.attempts, bounds, refuses_retry(record), wait, now);
  if (const auto* given_up = std::get_if<GiveUp>(&decision)) return give_up(id, given_up->reason);
  const RetryAt retry = std::get<RetryAt>(decision);
  ++record.retries;
  ++run_retries_;
  request.waiting_since = now;
  retrying_.emplace(retry.at, id);
  return retry;
}

FailingHosts HostSchedule::failing_hosts(std::size_t count) const {
  std::vector<HostSummary> summaries;
  for (const auto& [host, record] : records_) {
    if (total(record.failures) > 0) summaries.push_back({host, record.failures, record.waited});
  }
  // Stable, so that hosts with as many failures stay in the order of their names.
  std::ranges::stable_sort(summaries, std::ranges::greater{},
                           [](const HostSummary& summary) { return total(summary.failures); });
  const std::size_t others = summaries.size() - std::min(summaries.size(), count) + dropped_failed_;
  if (summaries.size() > count) summaries.resize(count);
  return {std::move(summaries), others};
}

std::optional<double> HostSchedule::rate_of(const HostRecord& record) const {
  if (record.rate && limits_.host_rate) return std::min(*record.rate, *limits_.host_rate);
  return record.rate ? record.rate : limits_.host_rate;
}

bool HostSchedule::may_connect(const Connections& connections) const {
  const long most =
      connections.answered ? limits_.connections_per_key : std::min(FIRST_CONNECTIONS, limits_.connections_per_key);
  if (connections.under_way >= most) return false;
  const bool shares_one = connections.http2 && connections.under_way > 0;
  return shares_one || connections_ < limits_.connections;
}

std::optional<GiveUpReason> HostSchedule::refuses_retry(const HostRecord& record) const {
  if (record.down) return GiveUpReason::host_down;
  const bool host_spent = record.retries >= HOST_RETRY_FLOOR + record.requests / REQUESTS_PER_RETRY;
  const bool run_spent = run_retries_ >= RUN_RETRY_FLOOR + run_requests_ / REQUESTS_PER_RETRY;
  if (host_spent || run_spent) return GiveUpReason::budget_spent;
  return std::nullopt;
}

// Keeps the count of connections in all as `change` changes one key's: an
// HTTP/1.1 attempt has a connection of its own, HTTP/2 attempts share one.
template <typename Change>
void HostSchedule::change(Connections& connections, Change change) {
  const auto in_use = [](const Connections& key) { return key.http2 ? std::min(key.under_way, 1L) : key.under_way; };
  const long before = in_use(connections);
  change(connections);
  connections_ += in_use(connections) - before;
}

void HostSchedule::send(Request& request, Time now) {
  HostRecord& record = records_.at(request.host);
  LiveHost& live = live_.at(request.host);
  if (!std::exchange(request.hop, false)) ++request.attempts;
  request.sent_at = now;
  record.waited += now - request.waiting_since;
  if (const auto rate = rate_of(record)) record.next_send = std::max(record.next_send, now) + interval(*rate);
  if (!live.first_sent) live.first_sent = now;
  change(live.keys[request.connection_key], [](Connections& connections) { ++connections.under_way; });
}

// The attempt of `request` sent last ended with an answer the host served.
void HostSchedule::answered(const Request& request, bool http2, Time now) {
  LiveHost& live = live_.at(request.host);
  change(live.keys.at(request.connection_key), [http2](Connections& connections) {
    --connections.under_way;
    connections.answered = true;
    connections.http2 = http2;
  });
  live.connection_failures = 0;
  note_success(live, records_.at(request.host), now);
}

void HostSchedule::note_success(LiveHost& live, HostRecord& record, Time now) {
  live.successes.push_back(now);
  forget_old_successes(live.successes, now);
  if (record.rate && ++record.successes_since_rate == SUCCESSES_TO_GROW) {
    *record.rate *= 1 + (record.rate_tested ? RATE_GROWTH : UNTESTED_RATE_GROWTH);
    record.successes_since_rate = 0;
  }
}

// Pauses the host for `wait`, and sets its rate to half of what it served
// over the last RATE_WINDOW: under its limit, whatever the limit was. The
// `refused` request tests the rate learned before when it was sent at it.
void HostSchedule::slow_down(LiveHost& live, HostRecord& record, const Request& refused, ScheduleClock::duration wait,
                             Time now) {
  if (record.rate && refused.sent_at >= record.rate_learned_at) record.rate_tested = true;
  record.paused_until = std::max(record.paused_until, now + wait);
  forget_old_successes(live.successes, now);
  const auto seen = std::clamp(now - *live.first_sent, MIN_RATE_WINDOW, RATE_WINDOW);
  const double per_second = static_cast<double>(live.successes.size()) / std::chrono::duration<double>(seen).count();
  record.rate = std::max(MIN_HOST_RATE, per_second / 2);
  record.rate_learned_at = now;
  record.successes_since_rate = 0;
}

// Ends request `id`, given up for `reason`. A request that ends otherwise
// than its last attempt failed counts as a failure of the kind it ends with.
Ended HostSchedule::give_up(RequestId id, GiveUpReason reason) {
  const Request& request = requests_.at(id);
  const auto& last = request.last_failure;
  const FailureKind kind =
      reason == GiveUpReason::host_down ? FailureKind::host_down : (last ? last->kind : FailureKind::timeout);
  if (!last || last->kind != kind) ++records_.at(request.host).failures[index(kind)];
  Ended ended{id, kind, reason, request.attempts, last ? last->retry_after : std::nullopt};
  forget(id);
  return ended;
}

// Drops request `id`, and its host's state when it was the host's last,
// keeping the record of a host that failed.
void HostSchedule::forget(RequestId id) {
  const auto request = requests_.find(id);
  const std::string host = std::move(request->second.host);
  requests_.erase(request);
  leave_host(host);
}

// One more request for `host`.
void HostSchedule::join_host(const std::string& host) {
  const auto [live, first] = live_.try_emplace(host);
  const auto [record, fresh] = records_.try_emplace(host);
  // A host not live with a record kept failed before.
  if (first && !fresh) --idle_failed_;
  ++live->second.requests;
  ++record->second.requests;
}

// One request of `host` is gone: its state goes with its last, but for the
// record of a host that failed, within MAX_IDLE_FAILED_HOSTS.
void HostSchedule::leave_host(const std::string& host) {
  const auto live = live_.find(host);
  if (--live->second.requests > 0) return;
  live_.erase(live);
  const auto record = records_.find(host);
  if (total(record->second.failures) == 0) {
    records_.erase(record);
  } else if (idle_failed_ == MAX_IDLE_FAILED_HOSTS) {
    records_.erase(record);
    ++dropped_failed_;
  } else {
    ++idle_failed_;
  }
}

}  // namespace daxl::cli
