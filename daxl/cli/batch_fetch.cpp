#include "daxl/cli/batch_fetch.hpp"

#include <optional>
#include <system_error>
#include <utility>

#include "daxl/cli/signal_mask.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

// Scheme and authority, in lower case, without user information: the
// connections a URL may share.
std::string host_of(std::string_view url) {
  const std::string shown = redact_userinfo(url);
  const std::size_t authority = shown.find("://");
  if (authority == std::string::npos) return to_lower(shown);
  return to_lower(std::string_view(shown).substr(0, shown.find_first_of("/?#", authority + 3)));
}

}  // namespace

BatchFetches::BatchFetches(MakeClient make_client, Done done, std::chrono::seconds idle_timeout,
                           std::chrono::seconds deadline)
    : make_client_(std::move(make_client)), done_(std::move(done)), idle_timeout_(idle_timeout), deadline_(deadline) {}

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
  for (auto next = waiting_.begin(); next != waiting_.end() && total_under_way_ < MAX_CONNECTIONS;) {
    long& to_host = under_way_[next->host];
    if (to_host == MAX_CONNECTIONS_PER_HOST) {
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
          client = make_client_();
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
