#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "daxl/cli/net/fetched_record.hpp"
#include "daxl/cli/net/http_client.hpp"
#include "daxl/cli/net/outcome.hpp"

namespace daxl::cli {

// A record that moved (to https, another host, a mirror) takes a hop or
// three; ten leaves room for that and ends a chain that never arrives.
inline constexpr int MAX_REDIRECTS = 10;
// Redirects to one address beyond this are a loop, even within MAX_REDIRECTS.
inline constexpr int MAX_REDIRECTS_TO_ONE_ADDRESS = 4;

// Record fetches run together through one HTTP client. Each GETs an http or
// https URL, follows redirects (301, 302, 303, 307, 308; never from https to
// plain http) on its own, so that a fetch waiting on a slow server holds up
// no other, and ends with the body as it came, once it has been checked to
// be strict UTF-8.
class RecordFetcher {
 public:
  // Each fetch waits at most `idle_timeout` for each byte and ends within
  // `deadline` of when its first request is sent. REQUIRES: `client`
  // outlives the fetcher.
  RecordFetcher(HttpClient& client, std::chrono::seconds idle_timeout, std::chrono::seconds deadline);

  // Starts fetching `url` and returns the number that its completion will
  // carry: 0 for the first fetch, then 1, 2 and so on. Only a failure of the
  // client as a whole leaves here (see HttpClient).
  std::size_t start(const std::string& url);

  // Waits until one or more fetches have ended and returns their outcomes,
  // each once. Returns nothing only when no fetch is left to end. A fetch's
  // failure is a ValueFailure for a URL without the http or https scheme or
  // otherwise unusable, and for a body that is not UTF-8; a SystemFailure
  // for redirect and HTTP status failures, and for every failure of the
  // client's requests (network, TLS, timeout, a body over MAX_RECORD_BYTES).
  // Only a failure of the client as a whole leaves here. Returns soon,
  // perhaps with nothing, once the client's wake() was called or `until`
  // passed.
  std::vector<Completion<FetchedRecord>> wait(
      std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);

 private:
  struct Fetch {
    std::size_t id;
    std::string url;                                               // the current hop's
    std::optional<std::chrono::steady_clock::time_point> ends_by;  // once the first hop was sent
    int redirects = 0;
    std::map<std::string, int> redirects_to;  // the typed URL is not counted
  };

  // The fetch's record, or nothing when it goes on to a redirect's target.
  // Throws the failure that ends it.
  static std::optional<FetchedRecord> follow(Fetch& fetch, HttpResponse response);
  void request(Fetch fetch);  // the fetch's current hop

  HttpClient& client_;
  std::chrono::seconds idle_timeout_;
  std::chrono::seconds deadline_;
  std::map<std::size_t, Fetch> requested_;        // by the number of the request for their current hop
  std::vector<Completion<FetchedRecord>> ended_;  // not yet returned by wait()
  std::size_t started_ = 0;
};

}  // namespace daxl::cli
