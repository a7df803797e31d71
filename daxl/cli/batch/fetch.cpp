#include "daxl/cli/batch/fetch.hpp"

#include <system_error>
#include <utility>

#include "daxl/cli/base/signal_mask.hpp"

namespace daxl::cli {

BatchFetches::BatchFetches(ScheduledFetches::MakeClient make_client, ConnectionSharing limits, FetchPolicy policy,
                           std::chrono::seconds idle_timeout, std::chrono::seconds deadline)
    : fetches_(
          [this, make_client = std::move(make_client)](ConnectionSharing sharing) {
            std::unique_ptr<HttpClient> client = make_client(sharing);
            const std::lock_guard lock(mutex_);
            client_ = client.get();
            return client;
          },
          {.limits = limits,
           .policy = policy,
           .bound = BATCH_REQUEST_BOUND,
           .idle_timeout = idle_timeout,
           .deadline = deadline}) {}

BatchFetches::~BatchFetches() { stop(); }

void BatchFetches::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    if (in_client_wait_) client_->wake();
  }
  fetch_given_.notify_one();
  if (thread_.joinable()) thread_.join();
}

FailingHosts BatchFetches::finish(std::size_t count) {
  stop();
  return fetches_.failing_hosts(count);
}

void BatchFetches::fetch(std::string url, ScheduledFetches::Done done) {
  {
    const std::lock_guard lock(mutex_);
    given_.push_back({std::move(url), std::move(done)});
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
  std::optional<ScheduleClock::time_point> wake;  // when the schedule is to be asked again
  for (;;) {
    std::deque<Given> given;
    {
      std::unique_lock lock(mutex_);
      const auto woken = [&] { return stopping_ || !given_.empty(); };
      if (!fetches_.under_way()) {
        // Nothing under way: the next fetch given, or the schedule's time.
        if (wake)
          fetch_given_.wait_until(lock, *wake, woken);
        else
          fetch_given_.wait(lock, woken);
      }
      if (stopping_) return;
      given.swap(given_);
    }
    for (Given& next : given) fetches_.add(std::move(next.url), std::move(next.done), ScheduleClock::now());
    wake = fetches_.send(ScheduleClock::now());
    if (!fetches_.under_way()) continue;
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
      // A fetch given from now on wakes the client's wait.
      in_client_wait_ = given_.empty();
      if (!in_client_wait_) continue;
    }
    fetches_.wait(wake);
    {
      const std::lock_guard lock(mutex_);
      in_client_wait_ = false;
    }
    // What ended may let others start, or come back as retries: the
    // schedule is asked again at once.
    wake = ScheduleClock::now();
  }
}

}  // namespace daxl::cli
