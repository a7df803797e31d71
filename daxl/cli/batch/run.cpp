#include "daxl/cli/batch/run.hpp"

#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "daxl/cli/base/arguments.hpp"
#include "daxl/cli/base/exit_status.hpp"
#include "daxl/cli/batch/descriptor_budget.hpp"
#include "daxl/cli/batch/list_lines.hpp"
#include "daxl/cli/batch/ordered_pool.hpp"
#include "daxl/cli/batch/wakeup.hpp"
#include "daxl/cli/terminal/progress.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/file.hpp"

namespace daxl::cli {
namespace {

// How much of the list one read takes.
constexpr std::size_t LIST_READ_BYTES = 64 * 1024;

// Results that are done within this time after a write wait for the next
// one: a fast batch then wakes its writer at most a thousand times a second
// rather than once for every result, each wake taking a core from the
// workers (this cut the time of a list of local records by a tenth).
constexpr std::chrono::milliseconds WRITE_COALESCING{1};

// Results are written in pieces of about this many bytes, each as soon as it
// is composed: a window of large results is not copied whole.
constexpr std::size_t WRITE_PIECE_BYTES = 64 * 1024;

// The most malloc arenas that a batch's threads share, and the free memory
// at the top of one beyond which it is handed back to the system. An arena
// keeps much of what the largest check run on it took, even once it is
// freed, and glibc raises its own bound as large blocks are freed: 64
// workers with an arena each kept 270 MiB after a window of large records.
constexpr int MAX_MALLOC_ARENAS = 4;
constexpr int MALLOC_TRIM_THRESHOLD_BYTES = 128 * 1024;

using Clock = std::chrono::steady_clock;

// A request as the batch holds it until its outcome is shown.
struct ListedRequest {
  std::size_t line;  // as results name it
  std::string text;  // as request_text gives it
  Request request;
};

// What a request read and not yet written takes besides its text: the
// request, its task and its place in the pool. On the safe side: 150,000
// short paths held behind a URL that never answered took about 250 bytes
// each, their results included.
constexpr std::size_t REQUEST_OVERHEAD_BYTES = 768;

std::size_t held_bytes(const ListedRequest& listed) {
  const Request& request = listed.request;
  return REQUEST_OVERHEAD_BYTES + listed.text.capacity() + request.target.capacity() +
         (request.asset ? request.asset->capacity() : 0) + (request.key ? request.key->capacity() : 0) +
         (request.sha256 ? request.sha256->capacity() : 0);
}

// The batch as it runs on the main thread: it reads the list while the
// window has room, hands each request to the pool, and writes the outcomes
// that are ready, waiting in poll() for either.
class Batch {
 public:
  explicit Batch(const BatchRun& run)
      : run_(run),
        settings_(run.requests),
        progress_(progress_on_terminal(STDERR_FILENO, run.progress && !run.form.quiet)),
        pool_(
            run.jobs, MAX_HELD_REQUESTS, [this] { ready_.raise(); }, MAX_BATCH_BYTES, result_bytes,
            run.unordered ? OrderedPool<RequestResult>::Order::Done : OrderedPool<RequestResult>::Order::Given) {
    settings_.abandoned = [this] { return pool_.stopping(); };
  }

  int run() {
    std::vector<char> block(LIST_READ_BYTES);
    for (;;) {
      give_lines();
      // Results done within the coalescing time of the last write wait, here
      // as in wait(), or a full window would make a write for each result.
      if (!coalescing(Clock::now())) write_ready();
      if (list_ended_ && split_out_ && pool_.empty()) break;
      // Writing made room for lines already read: given before any wait, as
      // no result may be left to wake it.
      if (!split_out_ && pool_.has_room()) continue;
      wait(block);
    }
    progress_.reset();
    Lines last = run_.form.quiet ? Lines{} : batch_summary(counts_);
    if (fetches_ && !run_.form.quiet) {
      const Lines hosts = failing_hosts_summary(fetches_->finish(SUMMARY_HOSTS));
      last.insert(last.end(), hosts.begin(), hosts.end());
    }
    if (list_failure_) last.push_back("daxl: " + *list_failure_);
    if (counts_.total() == 0 && !list_failure_) last.push_back("daxl: " + run_.list_name + " holds no request");
    write_stderr(last);
    if (list_failure_ || counts_.failed > 0 || counts_.total() == 0) return STATUS_FAILURE;
    return counts_.invalid > 0 ? STATUS_INVALID : STATUS_VALID;
  }

 private:
  // Hands the lines split so far to the pool while the window has room.
  void give_lines() {
    while (!split_out_ && pool_.has_room()) {
      std::optional<ListLine> line = list_ended_ ? splitter_.last_line() : splitter_.next_line();
      if (!line || list_ended_) split_out_ = true;
      if (line && holds_request(*line)) give(*line);
    }
  }

  // A line's request: checked on a worker, once fetched for a URL; a line
  // that holds no request that can be made is its own failure.
  void give(const ListLine& line) {
    ++read_;
    ListedRequest listed{line.number + run_.first_line - 1, request_text(line), {}};
    try {
      listed.request = *read_request(line);
    } catch (const ValueFailure& failure) {
      if (!run_.unordered) waiting_lines_.push_back(listed.line);
      const std::size_t held = held_bytes(listed);
      pool_.submit(
          [this, listed, failure = failure.description()] {
            return shown(listed, {.error = failure, .kind = FailureKind::request});
          },
          0, held);
      return;
    }
    listed.line = listed.request.line.value_or(listed.line);
    if (!run_.unordered) waiting_lines_.push_back(listed.line);
    const std::size_t held = held_bytes(listed);
    if (listed.request.kind == Request::Kind::Record) {
      const std::size_t cost = check_bytes(listed.request);
      pool_.submit(
          [this, listed = std::move(listed)] {
            return shown(listed, [&] { return check_record_request(listed.request, settings_); });
          },
          cost, held);
      return;
    }
    if (!fetches_)
      fetches_.emplace(run_.make_client,
                       ConnectionSharing{std::min(MAX_CONNECTIONS_PER_HOST, run_.connections), run_.connections},
                       run_.fetching);
    const OrderedPool<RequestResult>::Place place = pool_.reserve(held);
    std::string url = listed.request.target;
    // The request and its place travel with its fetch.
    fetches_->fetch(std::move(url), [this, place, listed = std::move(listed)](Outcome<FetchedRecord> fetched) mutable {
      on_fetched(place, std::move(listed), std::move(fetched));
    });
  }

  // On the fetches' thread: the fetched record is checked on a worker.
  void on_fetched(OrderedPool<RequestResult>::Place place, ListedRequest listed, Outcome<FetchedRecord> fetched) {
    // A fetch that failed before any request was made (a URL that cannot be
    // used, a client that cannot be made) failed as a request.
    if (auto* failure = std::get_if<CaughtFailure>(&fetched);
        failure && !std::holds_alternative<FetchFailure>(*failure))
      fetched = std::visit(
          [](const Failure& caught) -> CaughtFailure {
            return FetchFailure(caught.description(), {.kind = FailureKind::request});
          },
          *failure);
    const auto* record = std::get_if<FetchedRecord>(&fetched);
    const std::size_t cost = record ? check_bytes(*record) : 0;
    pool_.fill(
        place,
        [this, listed = std::move(listed), fetched = std::move(fetched)] {
          return shown(listed, [&] { return check_fetched_request(listed.request, take(fetched), settings_); });
        },
        cost);
  }

  // A request's outcome as shown: its verdict, or its failure, which is its
  // own outcome while the batch goes on; numbered when written as it ends.
  // A worker's task.
  RequestResult shown(const ListedRequest& listed, const std::function<CheckedRecord()>& check) const {
    try {
      return numbered(listed, verdict_result(listed.line, listed.text, check(), run_.form));
    } catch (const FetchFailure& failure) {
      const FetchFacts& facts = failure.facts();
      return shown(listed, {.error = failure.description(),
                            .kind = facts.kind,
                            .http_status = facts.http_status,
                            .retry_after = facts.retry_after,
                            .attempts = facts.attempts});
    } catch (const ValueFailure& failure) {
      // What a fetch found wrong came as a FetchFailure: this is the fetched
      // record's text, or a local file's.
      const bool fetched = listed.request.kind == Request::Kind::Url;
      return shown(listed,
                   {.error = failure.description(), .kind = fetched ? FailureKind::not_a_record : FailureKind::file});
    } catch (const Failure& failure) {
      return shown(listed, {.error = failure.description(), .kind = FailureKind::file});
    }
  }

  RequestResult shown(const ListedRequest& listed, const RequestFailure& failure) const {
    return numbered(listed, failure_result(listed.line, listed.text, failure, run_.form));
  }

  RequestResult numbered(const ListedRequest& listed, RequestResult result) const {
    return run_.unordered ? numbered_result(std::move(result), listed.line, run_.form) : result;
  }

  // Writes the outcomes that are ready, in order, each whole, in pieces of
  // about WRITE_PIECE_BYTES; each result's memory goes once it is written.
  void write_ready() {
    for (std::vector<RequestResult> done; !(done = pool_.take_ready()).empty();) {
      Lines out, err;
      std::size_t piece_bytes = 0;
      for (std::size_t i = 0; i < done.size(); ++i) {
        RequestResult result = std::move(done[i]);
        counts_.add(result);
        if (!waiting_lines_.empty()) waiting_lines_.pop_front();
        piece_bytes += result_bytes(result);
        std::move(result.out.begin(), result.out.end(), std::back_inserter(out));
        std::move(result.err.begin(), result.err.end(), std::back_inserter(err));
        if (piece_bytes < WRITE_PIECE_BYTES && i + 1 < done.size()) continue;
        write(out, err);
        out.clear();
        err.clear();
        piece_bytes = 0;
      }
      written_at_ = Clock::now();
    }
  }

  // Writes one piece of results; Ctrl-C may end the run between its lines.
  void write(const Lines& out, const Lines& err) {
    if (progress_ && !out.empty() && ::isatty(STDOUT_FILENO)) progress_->erase();
    write_stdout(out, SignalsEnd::BetweenLines);
    write_stderr(err, SignalsEnd::BetweenLines);
  }

  // Whether results written at `now` would follow the last write too closely.
  bool coalescing(Clock::time_point now) const { return written_at_ && now - *written_at_ < WRITE_COALESCING; }

  // Waits for a result to be ready, or for the list to be readable when more
  // of it may be split; reads it then.
  void wait(std::vector<char>& block) {
    const bool wants_list = !list_ended_ && split_out_ && pool_.has_room();
    const Clock::time_point now = Clock::now();
    const bool coalescing = this->coalescing(now);
    // While coalescing, the results that come are not waited for: the wait
    // ends when the time is up.
    pollfd waited[] = {{coalescing ? -1 : ready_.fd(), POLLIN, 0}, {wants_list ? run_.list_fd : -1, POLLIN, 0}};
    int timeout = progress_ ? static_cast<int>(ProgressTiming{}.interval.count()) : -1;
    if (coalescing)
      timeout =
          static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*written_at_ + WRITE_COALESCING - now).count());
    if (::poll(waited, 2, timeout) > 0) {
      if (waited[0].revents) ready_.clear();
      if (waited[1].revents) read_list(block);
    }
    if (progress_)
      progress_->observe([this](TerminalProgress::Clock::duration, std::size_t max_width) {
        const std::optional<std::size_t> waiting =
            waiting_lines_.empty() ? std::nullopt : std::optional(waiting_lines_.front());
        return batch_progress_text(counts_, read_, waiting, max_width);
      });
  }

  void read_list(std::vector<char>& block) {
    std::size_t got = 0;
    try {
      got = read_some(run_.list_fd, block.data(), block.size(), run_.list_name);
    } catch (const SystemFailure& failure) {
      // The requests read before are still verified and written; the line
      // that the failure cut short is not.
      list_failure_ = failure.description();
      list_ended_ = true;
      return;
    }
    if (got == 0) list_ended_ = true;
    splitter_.feed({block.data(), got});
    split_out_ = false;
  }

  const BatchRun& run_;
  RequestSettings settings_;
  std::unique_ptr<TerminalProgress> progress_;
  ListSplitter splitter_;
  bool split_out_ = true;    // every line of what was read has been given
  bool list_ended_ = false;  // the list is read to its end, or failed
  std::optional<Message> list_failure_;
  std::optional<Clock::time_point> written_at_;  // the last write of results
  std::size_t read_ = 0;                         // requests given to the pool
  std::deque<std::size_t> waiting_lines_;        // in order: the lines of the requests not yet written
  BatchCounts counts_;                           // requests written
  Wakeup ready_;
  // Declared after what its tasks use, so that it is destroyed first: its
  // workers are joined before anything they touch goes.
  OrderedPool<RequestResult> pool_;
  std::optional<BatchFetches> fetches_;  // last: it fills the pool, so it goes first
};

}  // namespace

unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int count = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::clamp(static_cast<unsigned>(count), 1U, MAX_JOBS);
}

int run_batch(const BatchRun& run) {
  ::mallopt(M_ARENA_MAX, MAX_MALLOC_ARENAS);
  ::mallopt(M_TRIM_THRESHOLD, MALLOC_TRIM_THRESHOLD_BYTES);
  // No request may fail for the want of a descriptor, with the blame on its
  // files: fewer jobs and connections run where the limit leaves too few.
  BatchRun fitted = run;
  const Concurrency fit = fit_to_descriptors({run.jobs, run.connections}, descriptors_left());
  fitted.jobs = fit.jobs;
  fitted.connections = fit.connections;
  if (fitted.jobs < run.jobs && !run.form.quiet) {
    write_stderr({"daxl: note: " + own(std::to_string(fitted.jobs) + (fitted.jobs == 1 ? " job" : " jobs")) +
                  " at once, not " + own(std::to_string(run.jobs)) +
                  ": the limit on open files (ulimit -n) leaves too few for more"});
  }
  return Batch(fitted).run();
}

}  // namespace daxl::cli
