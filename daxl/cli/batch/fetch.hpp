#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "daxl/cli/net/backoff.hpp"
#include "daxl/cli/net/fetch.hpp"
#include "daxl/cli/net/http_client.hpp"
#include "daxl/cli/net/outcome.hpp"

namespace daxl::cli {

// The most connections a batch keeps to one host, and in all. Over HTTP/2
// one connection carries every request to a host; over HTTP/1 each carries
// one request, and eight let a host's round trips overlap while it sees about
// what a browser or two would open (six each), not a flood.
inline constexpr long MAX_CONNECTIONS_PER_HOST = 8;
// Eight hosts at their limit. At DESCRIPTORS_PER_CONNECTION each that is 256
// descriptors, within the half of the usual soft limit of 1,024 that
// fit_to_descriptors leaves to connections: under a default shell's limit it
// is never lowered.
inline constexpr long MAX_CONNECTIONS = 64;

// How a batch retries and paces its fetches (--retries, --host-rate).
struct FetchPolicy {
  int retries = DEFAULT_RETRIES;
  std::optional<double> host_rate = std::nullopt;  // the most requests a second to each host
};

// Fetches the records of a batch's URL requests together through one HTTP
// client whose connections are shared (HTTP/2 where offered), on a thread of
// its own that blocks every signal. A HostSchedule decides what is sent when:
// no more fetches are under way to one scheme, host and port than the limits
// allow (at most MAX_CONNECTIONS_PER_HOST), nor in all, and at most
// FIRST_CONNECTIONS before the host first answers; a transient failure is
// tried again after its wait, within the request's bound of
// BATCH_REQUEST_BOUND; a host that asks to slow down is paused and paced; a
// host that cannot be reached is down, and its requests end at once. The
// others wait, in the order given, so that each fetch's deadline and waits run
// from when it is sent, and a slow host holds up only its own fetches.
class BatchFetches {
 public:
  // Told on the fetches' thread how the fetch of `ticket` ended: a failure
  // after retries is a FetchFailure that counts its attempts.
  using Done = std::function<void(std::uint64_t ticket, Outcome<FetchedRecord> outcome)>;
  // Makes the client, sharing its connections within the limits given, on
  // the fetches' thread when the first fetch comes; its failure is then the
  // outcome of every fetch.
  using MakeClient = std::function<std::unique_ptr<HttpClient>(ConnectionSharing limits)>;

  BatchFetches(MakeClient make_client, Done done,
               ConnectionSharing limits = {MAX_CONNECTIONS_PER_HOST, MAX_CONNECTIONS}, FetchPolicy policy = {},
               std::chrono::seconds idle_timeout = FETCH_TIMEOUT, std::chrono::seconds deadline = FETCH_DEADLINE);
  // Drops the fetches not ended (their outcomes are never told) and joins
  // the thread.
  ~BatchFetches();
  BatchFetches(const BatchFetches&) = delete;
  BatchFetches& operator=(const BatchFetches&) = delete;

  // Fetches `url` as verify-url does, trying again as the policy allows;
  // `ticket` names it to Done. Called from one thread, the owner's. Throws
  // SystemFailure when the thread cannot start.
  void fetch(std::uint64_t ticket, std::string url);

 private:
  struct Waiting {
    std::uint64_t ticket;
    std::string url;
  };

  void run();

  const MakeClient make_client_;
  const Done done_;
  const ConnectionSharing limits_;
  const FetchPolicy policy_;
  const std::chrono::seconds idle_timeout_;
  const std::chrono::seconds deadline_;

  std::mutex mutex_;
  std::condition_variable fetch_given_;
  std::deque<Waiting> waiting_;   // given, not yet scheduled
  HttpClient* client_ = nullptr;  // once made, for wake()
  bool in_client_wait_ = false;   // the thread waits in the client, not for fetch_given_
  bool stopping_ = false;
  std::thread thread_;  // started with the first fetch
};

}  // namespace daxl::cli
