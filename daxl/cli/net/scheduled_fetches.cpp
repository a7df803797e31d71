#include "daxl/cli/net/scheduled_fetches.hpp"

#include <algorithm>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "daxl/core/canonical.hpp"
#include "daxl/core/quantity_text.hpp"
#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

constexpr std::size_t NPOS = std::string_view::npos;

// The port of a scheme's URLs that name none.
constexpr std::pair<std::string_view, std::string_view> DEFAULT_PORTS[] = {{"http", "80"}, {"https", "443"}};

// Where a URL's requests go.
struct Destination {
  std::string host;            // the host name or address, in lower case: what politeness counts
  std::string connection_key;  // scheme, host and port: what connections are kept to
};

// Scheme, host and port, in lower case, the default port written out: the
// connections a URL may share. User information, which is never sent, does
// not count.
Destination destination_of(std::string_view url) {
  const std::optional<std::string_view> scheme = url_scheme(url);
  if (!scheme) return {to_lower(url), to_lower(url)};  // refused before it is sent
  std::string_view authority = url.substr(scheme->size() + 1);
  authority.remove_prefix(std::min(authority.find_first_not_of('/'), authority.size()));
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != NPOS) authority.remove_prefix(at + 1);
  // The port follows the last ":", unless that is inside an IPv6 literal's brackets.
  const std::size_t colon = authority.rfind(':');
  const bool has_port = colon != NPOS && authority.find(']', colon) == NPOS;
  std::string_view port = has_port ? authority.substr(colon + 1) : std::string_view{};
  port.remove_prefix(std::min(port.find_first_not_of('0'), port.size()));
  const std::string name = to_lower(*scheme);
  for (const auto& [known, default_port] : DEFAULT_PORTS) {
    if (port.empty() && name == known) port = default_port;
  }
  std::string host = to_lower(authority.substr(0, has_port ? colon : NPOS));
  std::string key = name + "://" + host + ":" + std::string(port);
  return {std::move(host), std::move(key)};
}

// What a failure of the fetch of `url` says for the schedule.
struct AttemptFailure {
  FailedAttempt attempt;
  bool header_arrived = false;
};

AttemptFailure attempt_failure(const CaughtFailure& failure) {
  if (const auto* fetch = std::get_if<FetchFailure>(&failure)) {
    const FetchFacts& facts = fetch->facts();
    return {{facts.kind, facts.http_status.value_or(0), facts.retry_after}, facts.header_arrived};
  }
  // A URL that cannot be used, or a client that cannot be made: never tried again.
  return {{FailureKind::request}, false};
}

// Why a request was given up after its last attempt, added to that attempt's
// words.
Message given_up_words(const Ended& ended) {
  Message words;
  if (ended.attempts > 1) words += own(" (tried " + std::to_string(ended.attempts) + " times");
  const auto more = [&](std::string_view text) { words += own(words.empty() ? " (" : "; ") + own(text); };
  switch (ended.reason) {
    case GiveUpReason::not_transient:
    case GiveUpReason::retries_exhausted:
      break;
    case GiveUpReason::budget_spent:
      more("the retries that the host may spend are spent");
      break;
    case GiveUpReason::bound_passed:
      if (ended.asked_wait)
        more("the server asked to wait " + seconds_text(*ended.asked_wait) + ", which would pass the request's bound");
      else
        more("another attempt would pass the request's bound");
      break;
    case GiveUpReason::host_down:
      more("the host is down: it failed to connect " + std::to_string(FAILURES_TO_DOWN) + " times in a row");
      break;
  }
  if (!words.empty()) words += own(")");
  return words;
}

}  // namespace

ScheduledFetches::ScheduledFetches(MakeClient make_client, FetchRules rules)
    : make_client_(std::move(make_client)),
      rules_(rules),
      random_(std::random_device{}()),
      schedule_({.connections_per_key = rules.limits.per_host,
                 .connections = rules.limits.total,
                 .host_rate = rules.policy.host_rate,
                 .retries = rules.policy.retries,
                 .bound = rules.bound,
                 .attempt_deadline = rules.deadline},
                [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }) {}

void ScheduledFetches::add(std::string url, Done done, ScheduleClock::time_point now) {
  if (auto failure = failure_of([&] { check_fetched_url(url); })) {
    done(std::move(*failure));
    return;
  }
  const RequestId id = added_++;
  Destination destination = destination_of(url);
  schedule_.enqueue(id, std::move(destination.host), std::move(destination.connection_key), now);
  fetches_.emplace(id, Fetch{.path = {.url = std::move(url)}, .done = std::move(done)});
}

std::optional<ScheduleClock::time_point> ScheduledFetches::send(ScheduleClock::time_point now) {
  const Turn turn = schedule_.poll(now);
  for (const Ended& ended : turn.ended) end_given_up(ended);
  if (!turn.send.empty() && !client_ && !broken_) broken_ = failure_of([&] { client_ = make_client_(rules_.limits); });
  for (const RequestId id : turn.send) {
    Fetch& fetch = fetches_.at(id);
    // A hop that waited for its turn after a redirect is not charged the wait.
    const auto ends_by = fetch.ends_by ? std::optional(*fetch.ends_by + (now - fetch.redirected_at)) : std::nullopt;
    if (!broken_) {
      broken_ = failure_of([&] {
        sent_.emplace(client_->start({.url = fetch.path.url,
                                      .idle_timeout = rules_.idle_timeout,
                                      .deadline = rules_.deadline,
                                      .ends_by = ends_by,
                                      .wait_to_share = schedule_.multiplexed(id)}),
                      id);
      });
    }
    if (broken_) {
      // The schedule sent it: it is told how it ended, as every request is.
      static_cast<void>(schedule_.failed(id, {FailureKind::request}, false, now));
      end(id, *broken_);
    }
  }
  return turn.wake;
}

void ScheduledFetches::wait(std::optional<ScheduleClock::time_point> until) {
  std::vector<Completion<HttpResponse>> hops;
  if (auto failure = failure_of([&] { hops = client_->wait(until); })) broken_ = std::move(failure);
  const ScheduleClock::time_point now = ScheduleClock::now();
  for (Completion<HttpResponse>& hop : hops) answered(sent_.extract(hop.id).mapped(), std::move(hop.outcome), now);
  if (!broken_) return;
  for (const auto& [number, id] : std::exchange(sent_, {})) {
    static_cast<void>(schedule_.failed(id, {FailureKind::request}, false, now));
    end(id, *broken_);
  }
}

// The hop of `id` ended with `outcome`: the fetch ends with its record, goes
// on to a redirect's target, or failed.
void ScheduledFetches::answered(RequestId id, Outcome<HttpResponse> outcome, ScheduleClock::time_point now) {
  Fetch& fetch = fetches_.at(id);
  std::optional<FetchedRecord> record;
  std::optional<std::chrono::steady_clock::time_point> ends_by;
  bool multiplexed = false;
  if (auto failure = failure_of([&] {
        HttpResponse response = take(std::move(outcome));
        ends_by = response.ends_by;
        multiplexed = response.multiplexed;
        record = follow(fetch.path, std::move(response));
      })) {
    failed(id, std::move(*failure), now);
  } else if (record) {
    schedule_.succeeded(id, multiplexed, now);
    end(id, std::move(*record));
  } else {
    fetch.ends_by = ends_by;
    fetch.redirected_at = now;
    Destination destination = destination_of(fetch.path.url);
    schedule_.redirected(id, std::move(destination.host), std::move(destination.connection_key), multiplexed, now);
  }
}

void ScheduledFetches::failed(RequestId id, CaughtFailure failure, ScheduleClock::time_point now) {
  Fetch& fetch = fetches_.at(id);
  const AttemptFailure attempt = attempt_failure(failure);
  const AttemptDecision decision = schedule_.failed(id, attempt.attempt, attempt.header_arrived, now);
  const auto* ended = std::get_if<Ended>(&decision);
  if (ended && ended->attempts <= 1 && ended->reason == GiveUpReason::not_transient) {
    end(id, std::move(failure));
    return;
  }
  // Tried again as a new attempt at the hop that failed, with a deadline of its own.
  fetch.last_failure = std::move(failure);
  fetch.ends_by = std::nullopt;
  if (ended) end_given_up(*ended);
}

void ScheduledFetches::end(RequestId id, Outcome<FetchedRecord> outcome) {
  auto node = fetches_.extract(id);
  node.mapped().done(std::move(outcome));
}

void ScheduledFetches::end_given_up(const Ended& ended) {
  const Fetch& fetch = fetches_.at(ended.id);
  const auto& last = fetch.last_failure;
  const Message words = last ? std::visit([](const Failure& failure) { return failure.description(); }, *last)
                             : "not fetched: " + quoted_url(fetch.path.url);
  FetchFacts facts{.kind = ended.kind, .attempts = ended.attempts};
  if (last) {
    const AttemptFailure was = attempt_failure(*last);
    facts.http_status = was.attempt.kind == FailureKind::http ? std::optional(was.attempt.http_status) : std::nullopt;
    facts.retry_after = was.attempt.retry_after;
    facts.header_arrived = was.header_arrived;
  }
  end(ended.id, FetchFailure(words + given_up_words(ended), facts));
}

FetchedRecord fetch_one(const ScheduledFetches::MakeClient& make_client, const std::string& url,
                        const FetchRules& rules) {
  std::optional<Outcome<FetchedRecord>> outcome;
  ScheduledFetches fetches(make_client, rules);
  fetches.add(
      url, [&outcome](Outcome<FetchedRecord> ended) { outcome = std::move(ended); }, ScheduleClock::now());
  while (!outcome) {
    const std::optional<ScheduleClock::time_point> wake = fetches.send(ScheduleClock::now());
    if (outcome) break;
    if (fetches.under_way()) {
      fetches.wait(wake);
    } else if (wake) {
      // Waiting to be tried again.
      std::this_thread::sleep_until(*wake);
    }
  }
  return take(std::move(*outcome));
}

}  // namespace daxl::cli
