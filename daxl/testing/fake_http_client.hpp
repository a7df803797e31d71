#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "daxl/cli/net/http_client.hpp"
#include "daxl/cli/net/scheduled_fetches.hpp"

namespace daxl::testing {

// An HTTP client that answers from a table instead of the network, for tests
// of what is built on top of one. Each wait() ends every request started
// before it, in the order they were started, so a request started while
// another waits (a redirect's next hop) ends one wait() later.
class FakeHttpClient final : public cli::HttpClient {
 public:
  using Outcome = cli::Outcome<cli::HttpResponse>;

  // Answers the requests for exactly `url` with `outcomes` in turn, the last
  // one again and again. A URL without answers gets 404 Not Found.
  // REQUIRES: `outcomes` is not empty.
  void answer(const std::string& url, std::vector<Outcome> outcomes);

  std::size_t start(cli::HttpRequest request) override;
  std::vector<cli::Completion<cli::HttpResponse>> wait(
      std::optional<std::chrono::steady_clock::time_point> until) override;
  // Its wait() never blocks: there is nothing to wake.
  void wake() noexcept override {}

  // Every request started so far, in order.
  const std::vector<cli::HttpRequest>& requests() const { return requests_; }

 private:
  std::map<std::string, std::vector<Outcome>> answers_;
  std::map<std::string, std::size_t> answered_;  // requests answered, by URL
  std::vector<cli::HttpRequest> requests_;
  std::size_t ended_ = 0;  // requests ended, which are the first ones started
};

// Makes, as the fetches make their client, one that passes every call to
// `client`, which the test keeps. REQUIRES: `client` outlives what is made.
cli::ScheduledFetches::MakeClient borrowed(cli::HttpClient& client);

}  // namespace daxl::testing
