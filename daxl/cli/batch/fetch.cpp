#include "daxl/cli/batch/fetch.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "daxl/cli/base/signal_mask.hpp"
#include "daxl/cli/net/record_fetcher.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

constexpr std::size_t NPOS = std::string_view::npos;

// The port of a scheme's URLs that name none.
constexpr std::pair<std::string_view, std::string_view> DEFAULT_PORTS[] = {{"http", "80"}, {"https", "443"}};

// Scheme, host and port, in lower case, the default port written out: the
// connections a URL may share. User information, which is never sent, does
// not count.
std::string host_of(std::string_view url) {
  const std::optional<std::string_view> scheme = url_scheme(url);
  if (!scheme) return to_lower(url);  // refused before it is sent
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
  return name + "://" + to_lower(authority.substr(0, has_port ? colon : NPOS)) + ":" + std::string(port);
}

}  // namespace

BatchFetches::BatchFetches(MakeClient make_client, Done done, ConnectionSharing limits,
                           std::chrono::seconds idle_timeout, std::chrono::seconds deadline)
    : make_client_(std::move(make_client)),
      done_(std::move(done)),
      limits_(limits),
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
    std::string host = host_of(url);
    waiting_.push_back({ticket, std::move(url), std::move(host)});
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

std::deque<BatchFetches::Waiting> BatchFetches::take_startable() {
  std::deque<Waiting> startable;
  for (auto next = waiting_.begin(); next != waiting_.end() && total_under_way_ < limits_.total;) {
    long& to_host = under_way_[next->host];
    if (to_host == limits_.per_host) {
      ++next;
      continue;
    }
    ++to_host;
    ++total_under_way_;
    startable.push_back(std::move(*next));
    next = waiting_.erase(next);
  }
  return startable;
}

void BatchFetches::end(const Started& started, Outcome<FetchedRecord> outcome) {
  {
    const std::lock_guard lock(mutex_);
    if (--under_way_[started.host] == 0) under_way_.erase(started.host);
    --total_under_way_;
  }
  done_(started.ticket, std::move(outcome));
}

void BatchFetches::run() {
  std::unique_ptr<HttpClient> client;
  std::optional<RecordFetcher> fetcher;
  std::optional<CaughtFailure> broken;     // the client as a whole failed: every fetch's outcome
  std::map<std::size_t, Started> started;  // under way, by the fetcher's number
  const auto end_all = [&](const CaughtFailure& failure) {
    for (auto& [id, fetch] : started) end(fetch, failure);
    started.clear();
  };
  for (;;) {
    std::deque<Waiting> starting;
    {
      std::unique_lock lock(mutex_);
      fetch_given_.wait(lock, [&] { return stopping_ || !waiting_.empty() || !started.empty(); });
      if (stopping_) return;
      starting = take_startable();
      // With nothing to start, the thread waits in the client, which a fetch
      // given from now on wakes.
      in_client_wait_ = starting.empty();
    }
    if (!starting.empty()) {
      if (!client && !broken) {
        broken = failure_of([&] {
          client = make_client_(limits_);
          fetcher.emplace(*client, idle_timeout_, deadline_);
        });
        const std::lock_guard lock(mutex_);
        client_ = client.get();
      }
      for (const Waiting& next : starting) {
        if (!broken) broken = failure_of([&] { started.emplace(fetcher->start(next.url), next); });
        if (broken) end(next, *broken);
      }
      if (broken) end_all(*broken);
      continue;  // more may be startable now; else the next turn waits
    }
    std::vector<Completion<FetchedRecord>> ended;
    if (auto failure = failure_of([&] { ended = fetcher->wait(); })) broken = std::move(failure);
    {
      const std::lock_guard lock(mutex_);
      in_client_wait_ = false;
    }
    for (Completion<FetchedRecord>& completion : ended) {
      auto node = started.extract(completion.id);
      end(node.mapped(), std::move(completion.outcome));
    }
    if (broken) end_all(*broken);
  }
}

}  // namespace daxl::cli
