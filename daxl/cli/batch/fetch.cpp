#include "daxl/cli/batch/fetch.hpp"

#include <algorithm>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "daxl/cli/base/signal_mask.hpp"
#include "daxl/cli/net/host_schedule.hpp"
#include "daxl/cli/net/record_fetcher.hpp"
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

BatchFetches::BatchFetches(MakeClient make_client, Done done, ConnectionSharing limits, FetchPolicy policy,
                           std::chrono::seconds idle_timeout, std::chrono::seconds deadline)
    : make_client_(std::move(make_client)),
      done_(std::move(done)),
      limits_(limits),
      policy_(policy),
      idle_timeout_(idle_timeout),
      deadline_(deadline) {}

BatchFetches::~BatchFetches() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    if (in_client_wait_) client_->wake();
  }
  fetch_given_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void BatchFetches::fetch(std::uint64_t ticket, std::string url) {
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back({ticket, std::move(url)});
    if (in_client_wait_) client_->wake();
  }
  fetch_given_.notify_one();
  if (thread_.joinable()) return;
  try {
    thread_ = thread_without_signals([this] { run(); });
  } catch (const std::system_error& error) {
    throw SystemFailure("cannot start fetching: " + own(error.code().message()));
  }
}

void BatchFetches::run() {
  std::unique_ptr<HttpClient> client;
  std::optional<RecordFetcher> fetcher;
  std::optional<CaughtFailure> broken;  // the client as a whole failed: every fetch's outcome
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  HostSchedule schedule({.connections_per_key = limits_.per_host,
                         .connections = limits_.total,
                         .host_rate = policy_.host_rate,
                         .retries = policy_.retries,
                         .bound = BATCH_REQUEST_BOUND,
                         .attempt_deadline = deadline_},
                        [&] { return unit(random); });
  std::map<std::uint64_t, std::string> urls;             // scheduled, by ticket
  std::map<std::uint64_t, CaughtFailure> last_failures;  // of the requests that wait to be tried again
  std::map<std::size_t, std::uint64_t> started;          // under way: tickets by the fetcher's number
  std::optional<ScheduleClock::time_point> wake;         // when the schedule is to be asked again
  const auto end = [&](std::uint64_t ticket, Outcome<FetchedRecord> outcome) {
    urls.erase(ticket);
    last_failures.erase(ticket);
    done_(ticket, std::move(outcome));
  };
  const auto end_given_up = [&](const Ended& ended) {
    const auto last = last_failures.find(ended.id);
    const Message words = last != last_failures.end()
                              ? std::visit([](const Failure& failure) { return failure.description(); }, last->second)
                              : "not fetched: " + quoted_url(urls.at(ended.id));
    FetchFacts facts{.kind = ended.kind, .attempts = ended.attempts};
    if (last != last_failures.end()) {
      const AttemptFailure was = attempt_failure(last->second);
      facts.http_status = was.attempt.kind == FailureKind::http ? std::optional(was.attempt.http_status) : std::nullopt;
      facts.retry_after = was.attempt.retry_after;
      facts.header_arrived = was.header_arrived;
    }
    end(ended.id, FetchFailure(words + given_up_words(ended), facts));
  };
  for (;;) {
    std::deque<Waiting> given;
    {
      std::unique_lock lock(mutex_);
      const auto woken = [&] { return stopping_ || !waiting_.empty(); };
      if (started.empty()) {
        // Nothing under way: the next fetch given, or the schedule's time.
        if (wake)
          fetch_given_.wait_until(lock, *wake, woken);
        else
          fetch_given_.wait(lock, woken);
      }
      if (stopping_) return;
      given.swap(waiting_);
    }
    ScheduleClock::time_point now = ScheduleClock::now();
    for (Waiting& next : given) {
      Destination destination = destination_of(next.url);
      schedule.enqueue(next.ticket, std::move(destination.host), std::move(destination.connection_key), now);
      urls.emplace(next.ticket, std::move(next.url));
    }
    const Turn turn = schedule.poll(now);
    wake = turn.wake;
    for (const Ended& ended : turn.ended) end_given_up(ended);
    if (!turn.send.empty() && !client && !broken) {
      broken = failure_of([&] {
        client = make_client_(limits_);
        fetcher.emplace(*client, idle_timeout_, deadline_);
      });
      const std::lock_guard lock(mutex_);
      client_ = client.get();
    }
    for (const RequestId ticket : turn.send) {
      if (!broken) broken = failure_of([&] { started.emplace(fetcher->start(urls.at(ticket)), ticket); });
      if (broken) {
        // The schedule sent it: it is told how it ended, as every request is.
        static_cast<void>(schedule.failed(ticket, {FailureKind::request}, false, now));
        end(ticket, *broken);
      }
    }
    if (started.empty()) continue;
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
      // A fetch given from now on wakes the client's wait.
      in_client_wait_ = waiting_.empty();
      if (!in_client_wait_) continue;
    }
    std::vector<Completion<FetchedRecord>> ended;
    if (auto failure = failure_of([&] { ended = fetcher->wait(wake); })) broken = std::move(failure);
    {
      const std::lock_guard lock(mutex_);
      in_client_wait_ = false;
    }
    now = ScheduleClock::now();
    // What ended may let others start, or come back as retries: the
    // schedule is asked again at once.
    if (!ended.empty()) wake = now;
    for (Completion<FetchedRecord>& completion : ended) {
      const std::uint64_t ticket = started.extract(completion.id).mapped();
      if (std::holds_alternative<FetchedRecord>(completion.outcome)) {
        schedule.succeeded(ticket, false, now);
        end(ticket, std::move(completion.outcome));
        continue;
      }
      CaughtFailure failure = std::get<CaughtFailure>(std::move(completion.outcome));
      const AttemptFailure attempt = attempt_failure(failure);
      const AttemptDecision decision = schedule.failed(ticket, attempt.attempt, attempt.header_arrived, now);
      if (const auto* ended_here = std::get_if<Ended>(&decision)) {
        if (ended_here->attempts <= 1 && ended_here->reason == GiveUpReason::not_transient) {
          end(ticket, std::move(failure));
        } else {
          last_failures.insert_or_assign(ticket, std::move(failure));
          end_given_up(*ended_here);
        }
      } else {
        last_failures.insert_or_assign(ticket, std::move(failure));
      }
    }
    if (broken) {
      for (const auto& [id, ticket] : started) {
        static_cast<void>(schedule.failed(ticket, {FailureKind::request}, false, now));
        end(ticket, *broken);
      }
      started.clear();
    }
  }
}

}  // namespace daxl::cli
