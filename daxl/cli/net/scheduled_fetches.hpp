#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "daxl/cli/net/fetch_hops.hpp"
#include "daxl/cli/net/host_schedule.hpp"
#include "daxl/cli/net/http_client.hpp"
#include "daxl/cli/net/outcome.hpp"

namespace daxl::cli {

// How fetches are retried and paced (--retries, --host-rate) and bounded.
struct FetchPolicy {
  int retries = DEFAULT_RETRIES;
  std::optional<double> host_rate = std::nullopt;  // the most requests a second to each host
};

struct FetchRules {
  ConnectionSharing limits;
  FetchPolicy policy;
  ScheduleClock::duration bound;      // each fetch ends within this of being added
  std::chrono::seconds idle_timeout;  // longest wait for the next byte
  std::chrono::seconds deadline;      // longest attempt, its redirects included
};

// Record fetches, each from the URL given through its redirects to its
// record, on the thread that calls. A HostSchedule decides when each hop
// is sent: a redirect's target waits for its own host's turn like a first
// request, a transient failure is tried again at the hop that failed, and
// each attempt's deadline and waits run from when it is sent. The fetch, its
// state and what to do with its outcome travel together from add() to the
// outcome.
class ScheduledFetches {
 public:
  // Told how the fetch ended: its record, or its failure. A failure after
  // the fetch was tried is a FetchFailure that counts its attempts; a URL
  // that cannot be fetched, a ValueFailure; a client that cannot be made,
  // the SystemFailure that says so.
  using Done = std::function<void(Outcome<FetchedRecord>)>;
  // Makes the client when the first hop is sent, sharing connections within
  // the limits given.
  using MakeClient = std::function<std::unique_ptr<HttpClient>(ConnectionSharing limits)>;

  ScheduledFetches(MakeClient make_client, FetchRules rules);

  // Queues the fetch of `url`; `done` is told its outcome from a later call
  // of send() or wait(), or from here for a URL that cannot be fetched.
  void add(std::string url, Done done, ScheduleClock::time_point now);

  // Sends the hops that the schedule lets go now, and ends the fetches it
  // gives up. Returns when to call again if no hop ends before.
  std::optional<ScheduleClock::time_point> send(ScheduleClock::time_point now);

  // Whether a hop is under way, so that wait() may return with something.
  bool under_way() const { return !sent_.empty(); }
  // Whether no fetch is left to end.
  bool idle() const { return fetches_.empty(); }

  // Waits in the client until hops end, `until` passes or the client is
  // woken; then ends the fetches that ended, and queues their next hops and
  // retries for send(). REQUIRES: under_way().
  void wait(std::optional<ScheduleClock::time_point> until);

  // The `count` hosts with the most failures so far, most first, and how
  // many more failed.
  FailingHosts failing_hosts(std::size_t count) const { return schedule_.failing_hosts(count); }

 private:
  struct Fetch {
    FetchPath path;
    Done done;
    // Of a hop that waits for its turn after a redirect: when the attempt
    // must end, and when the redirect came, so that the wait is not charged.
    std::optional<std::chrono::steady_clock::time_point> ends_by = std::nullopt;
    ScheduleClock::time_point redirected_at{};
    std::optional<CaughtFailure> last_failure = std::nullopt;  // of its last attempt
  };

  void end(RequestId id, Outcome<FetchedRecord> outcome);
  void end_given_up(const Ended& ended);
  void answered(RequestId id, Outcome<HttpResponse> outcome, ScheduleClock::time_point now);
  void failed(RequestId id, CaughtFailure failure, ScheduleClock::time_point now);

  const MakeClient make_client_;
  const FetchRules rules_;
  std::mt19937_64 random_;
  HostSchedule schedule_;
  std::unique_ptr<HttpClient> client_;
  std::optional<CaughtFailure> broken_;    // the client as a whole failed: every fetch's outcome
  std::map<RequestId, Fetch> fetches_;     // queued, under way or waiting to be tried again
  std::map<std::size_t, RequestId> sent_;  // under way, by the client's number for the hop
  RequestId added_ = 0;
};

// One fetch of `url` through the client `make_client` gives, on this
// thread, with the rules given; returns its record or throws the failure
// that ends it, as Done tells it.
FetchedRecord fetch_one(const ScheduledFetches::MakeClient& make_client, const std::string& url,
                        const FetchRules& rules);

}  // namespace daxl::cli
