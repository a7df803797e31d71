#include "daxl/cli/batch/fetch.hpp"
#include "daxl/cli/net/host_schedule.hpp"
#include "daxl/testing/fake_http_client.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace daxl::cli {
namespace {

// An HTTP client whose requests end, the oldest first and one a wait, only
// once the test opens its gate; until then wait() returns only when woken.
// It keeps the most requests under way at once, to each host and in all.
class GatedClient final : public HttpClient {
 public:
  std::size_t start(HttpRequest request) override {
    const std::lock_guard lock(mutex_);
    const std::string host = request.url.substr(0, request.url.find('/', 8));
    most_to_host_[host] = std::max(most_to_host_[host], ++to_host_[host]);
    under_way_.push_back({started_, request.url, host});
    most_ = std::max(most_, under_way_.size());
    changed_.notify_all();
    return started_++;
  }

  std::vector<Completion<HttpResponse>> wait(std::optional<std::chrono::steady_clock::time_point> until) override {
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return woken_ || (open_ && !under_way_.empty()); };
    if (until)
      changed_.wait_until(lock, *until, ready);
    else
      changed_.wait(lock, ready);
    if (std::exchange(woken_, false) || under_way_.empty()) return {};
    const Request oldest = under_way_.front();
    under_way_.erase(under_way_.begin());
    --to_host_[oldest.host];
    return {{oldest.id, HttpResponse{200, "OK", std::nullopt, "record at " + oldest.url}}};
  }

  void wake() noexcept override {
    const std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
  }

  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

  // Waits until `count` requests have started in all.
  void wait_for_started(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= count; });
  }

  std::size_t started() {
    const std::lock_guard lock(mutex_);
    return started_;
  }
  std::size_t most() const { return most_; }
  long most_to(const std::string& host) const { return most_to_host_.at(host); }

 private:
  struct Request {
    std::size_t id;
    std::string url;
    std::string host;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Request> under_way_;
  std::map<std::string, long> to_host_, most_to_host_;
  std::size_t most_ = 0;
  std::size_t started_ = 0;
  bool woken_ = false;
  bool open_ = false;
};

// The outcomes told, by ticket, and a wait for their number.
class Outcomes {
 public:
  ScheduledFetches::Done done(std::uint64_t ticket) {
    return [this, ticket](Outcome<FetchedRecord> outcome) {
      const std::lock_guard lock(mutex_);
      EXPECT_TRUE(told_.emplace(ticket, std::move(outcome)).second) << "told twice: " << ticket;
      changed_.notify_all();
    };
  }
  const std::map<std::uint64_t, Outcome<FetchedRecord>>& wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return told_.size() >= count; });
    return told_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint64_t, Outcome<FetchedRecord>> told_;
};

// Fetches to many hosts at once: no more under way to one host than
// FIRST_CONNECTIONS before it answers, MAX_CONNECTIONS_PER_HOST after, and
// in all than MAX_CONNECTIONS, even with the client's gate closed; every
// fetch ends once, with its own record.
TEST(BatchFetches, NoMoreUnderWayThanTheConnectionLimits) {
  GatedClient client;
  Outcomes outcomes;
  std::map<std::uint64_t, std::string> urls;
  for (int i = 0; i < 30; ++i) urls[i] = "https://a.example/" + std::to_string(i);
  for (int i = 30; i < 33; ++i) urls[i] = "https://b.example/" + std::to_string(i);
  for (int i = 33; i < 120; ++i) urls[i] = "https://c" + std::to_string(i) + ".example/r";
  {
    BatchFetches fetches(testing::borrowed(client));
    for (const auto& [ticket, url] : urls) fetches.fetch(url, outcomes.done(ticket));
    client.wait_for_started(MAX_CONNECTIONS);
    EXPECT_EQ(client.started(), static_cast<std::size_t>(MAX_CONNECTIONS));
    client.open();
    const auto& told = outcomes.wait_for(urls.size());
    for (const auto& [ticket, url] : urls) {
      const auto& record = std::get<FetchedRecord>(told.at(ticket));
      EXPECT_EQ(record.body, "record at " + url);
      EXPECT_EQ(record.url, url);
    }
  }
  EXPECT_EQ(client.most(), static_cast<std::size_t>(MAX_CONNECTIONS));
  EXPECT_EQ(client.most_to("https://a.example"), MAX_CONNECTIONS_PER_HOST);
  EXPECT_EQ(client.most_to("https://b.example"), static_cast<int>(FIRST_CONNECTIONS));
}

// Limits lower than the most (as few descriptors allow) hold the same way,
// and the client is made to share its connections within them.
TEST(BatchFetches, LowerLimitsHoldAndReachTheClient) {
  GatedClient client;
  Outcomes outcomes;
  std::optional<ConnectionSharing> given;
  std::uint64_t ticket = 0;
  {
    BatchFetches fetches(
        [&](ConnectionSharing limits) {
          given = limits;
          return testing::borrowed(client)(limits);
        },
        ConnectionSharing{2, 3});
    for (const std::string host : {"https://a.example/", "https://b.example/"}) {
      for (int i = 0; i < 5; ++i) fetches.fetch(host + std::to_string(i), outcomes.done(ticket++));
    }
    client.wait_for_started(3);
    client.open();
    outcomes.wait_for(ticket);
  }
  EXPECT_EQ(client.most(), 3u);
  EXPECT_EQ(client.most_to("https://a.example"), 2);
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->per_host, 2);
  EXPECT_EQ(given->total, 3);
}

// One host is one scheme, host and port, however the URL spells them: with
// user information (never sent), in capitals, with the default port written
// out. Its fetches beyond FIRST_CONNECTIONS wait while it has not answered
// (and beyond MAX_CONNECTIONS_PER_HOST after), while those to another
// scheme, port or host do not.
TEST(BatchFetches, AHostIsItsSchemeHostAndPort) {
  const std::string one_host[] = {"http://a.example/", "http://alice@a.example/", "HTTP://A.Example:80/",
                                  "http://alice:s3cret@a.example:/", "http://a.example:080?"};
  const std::string other_hosts[] = {"https://a.example/", "http://a.example:8080/", "http://b.example/",
                                     "http://[::1]/", "http://[::1]:8080/"};
  GatedClient client;
  Outcomes outcomes;
  std::uint64_t ticket = 0;
  {
    BatchFetches fetches(testing::borrowed(client));
    for (int round = 0; round < 3; ++round) {
      for (const std::string& url : one_host) fetches.fetch(url + std::to_string(round), outcomes.done(ticket++));
    }
    for (const std::string& url : other_hosts) fetches.fetch(url, outcomes.done(ticket++));
    const std::size_t before_an_answer = static_cast<std::size_t>(FIRST_CONNECTIONS) + std::size(other_hosts);
    client.wait_for_started(before_an_answer);
    EXPECT_EQ(client.started(), before_an_answer);
    client.open();
    outcomes.wait_for(ticket);
  }
  // Once the host answered, its connections grew to the cap.
  EXPECT_EQ(client.most(), MAX_CONNECTIONS_PER_HOST + std::size(other_hosts));
}

// A fetch given while the others wait in the client starts at once: the
// client's wait is woken for it, not ended by a response.
TEST(BatchFetches, AFetchGivenDuringAWaitStartsAtOnce) {
  GatedClient client;
  Outcomes outcomes;
  BatchFetches fetches(testing::borrowed(client));
  fetches.fetch("https://slow.example/r", outcomes.done(7));
  client.wait_for_started(1);
  fetches.fetch("https://other.example/r", outcomes.done(8));
  client.wait_for_started(2);
  client.open();
  EXPECT_EQ(outcomes.wait_for(2).size(), 2u);
}

// A client that cannot be made (libcurl missing) is every fetch's failure;
// a URL that cannot be fetched is its own.
TEST(BatchFetches, FailuresAreTheFetchesOutcomes) {
  Outcomes outcomes;
  {
    BatchFetches fetches(
        [](ConnectionSharing) -> std::unique_ptr<HttpClient> { throw SystemFailure("no HTTP client library"); });
    fetches.fetch("https://a.example/r", outcomes.done(1));
    fetches.fetch("https://b.example/r", outcomes.done(2));
    for (const auto& [ticket, outcome] : outcomes.wait_for(2))
      EXPECT_EQ(std::get<SystemFailure>(std::get<CaughtFailure>(outcome)).description().text(),
                "no HTTP client library");
  }
  GatedClient client;
  client.open();
  Outcomes refused;
  BatchFetches fetches(testing::borrowed(client));
  fetches.fetch("ftp://a.example/r", refused.done(3));
  const auto& told = refused.wait_for(1);
  EXPECT_TRUE(std::holds_alternative<ValueFailure>(std::get<CaughtFailure>(told.at(3))));
  EXPECT_EQ(client.started(), 0u);
}

}  // namespace
}  // namespace daxl::cli
