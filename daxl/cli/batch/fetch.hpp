#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "daxl/cli/net/fetch.hpp"
#include "daxl/cli/net/scheduled_fetches.hpp"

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

// The batch's URL requests, fetched together by ScheduledFetches through one
// HTTP client whose connections are shared (HTTP/2 where offered), on a
// thread of its own that blocks every signal: no more fetches are under way
// to one scheme, host and port than the limits allow, a slow host holds up
// only its own, each request ends within BATCH_REQUEST_BOUND of being given.
class BatchFetches {
 public:
  BatchFetches(ScheduledFetches::MakeClient make_client,
               ConnectionSharing limits = {MAX_CONNECTIONS_PER_HOST, MAX_CONNECTIONS}, FetchPolicy policy = {},
               std::chrono::seconds idle_timeout = FETCH_TIMEOUT, std::chrono::seconds deadline = FETCH_DEADLINE);
  // Drops the fetches not ended (their outcomes are never told) and joins
  // the thread.
  ~BatchFetches();
  BatchFetches(const BatchFetches&) = delete;
  BatchFetches& operator=(const BatchFetches&) = delete;

  // Fetches `url` as verify-url does, trying again as the policy allows;
  // `done` is told its outcome on the fetches' thread. Called from one
  // thread, the owner's. Throws SystemFailure when the thread cannot start.
  void fetch(std::string url, ScheduledFetches::Done done);

  // Ends the thread, every fetch having ended, and returns the `count`
  // hosts with the most failures and how many others failed.
  FailingHosts finish(std::size_t count);

 private:
  struct Given {
    std::string url;
    ScheduledFetches::Done done;
  };

  void run();
  void stop();

  ScheduledFetches fetches_;  // on the fetches' thread only, until it is joined
  std::mutex mutex_;
  std::condition_variable fetch_given_;
  std::deque<Given> given_;       // not yet added
  HttpClient* client_ = nullptr;  // once made, for wake()
  bool in_client_wait_ = false;   // the thread waits in the client, not for fetch_given_
  bool stopping_ = false;
  std::thread thread_;  // started with the first fetch
};

}  // namespace daxl::cli
