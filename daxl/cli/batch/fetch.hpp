#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// Fetches the records of a batch's URL requests together through one HTTP
// client whose connections are shared (HTTP/2 where offered), on a thread of
// its own that blocks every signal. No more fetches are under way to one host
// (scheme, host and port) than the limits allow (at most
// MAX_CONNECTIONS_PER_HOST), nor in all; the others wait, in the order given,
// so that each fetch's deadline and waits run from when its transfer starts,
// and a slow host holds up only its own fetches.
class BatchFetches {
 public:
  // Told on the fetches' thread how the fetch of `ticket` ended.
  using Done = std::function<void(std::uint64_t ticket, Outcome<FetchedRecord> outcome)>;
  // Makes the client, sharing its connections within the limits given, on
  // the fetches' thread when the first fetch comes; its failure is then the
  // outcome of every fetch.
  using MakeClient = std::function<std::unique_ptr<HttpClient>(ConnectionSharing limits)>;

  BatchFetches(MakeClient make_client, Done done,
               ConnectionSharing limits = {MAX_CONNECTIONS_PER_HOST, MAX_CONNECTIONS},
               std::chrono::seconds idle_timeout = FETCH_TIMEOUT, std::chrono::seconds deadline = FETCH_DEADLINE);
  // Drops the fetches not ended (their outcomes are never told) and joins
  // the thread.
  ~BatchFetches();
  BatchFetches(const BatchFetches&) = delete;
  BatchFetches& operator=(const BatchFetches&) = delete;

  // Fetches `url` as verify-url does; `ticket` names it to Done. Called from
  // one thread, the owner's. Throws SystemFailure when the thread cannot
  // start.
  void fetch(std::uint64_t ticket, std::string url);

 private:
  struct Waiting {
    std::uint64_t ticket;
    std::string url;
    std::string host;  // what the per-host limit counts
  };
  using Started = Waiting;

  void run();
  std::deque<Waiting> take_startable();  // REQUIRES: the mutex is held
  void end(const Started& started, Outcome<FetchedRecord> outcome);

  const MakeClient make_client_;
  const Done done_;
  const ConnectionSharing limits_;
  const std::chrono::seconds idle_timeout_;
  const std::chrono::seconds deadline_;

  std::mutex mutex_;
  std::condition_variable fetch_given_;
  std::deque<Waiting> waiting_;
  std::map<std::string, long> under_way_;  // by host
  long total_under_way_ = 0;
  HttpClient* client_ = nullptr;  // once made, for wake()
  bool in_client_wait_ = false;   // the thread waits in the client, not for fetch_given_
  bool stopping_ = false;
  std::thread thread_;  // started with the first fetch
};

}  // namespace daxl::cli
