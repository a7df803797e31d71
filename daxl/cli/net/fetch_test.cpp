// The rules of fetching a record (redirects, schemes, statuses, bounds),
// through an in-memory HTTP client.
#include "daxl/cli/net/fetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "daxl/cli/net/scheduled_fetches.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/testing/fake_http_client.hpp"

namespace daxl::cli {
namespace {

using testing::FakeHttpClient;

const std::string RECORD = "Version: DAXL-1\nCanonical: https://records.example/daxl.txt\n";
constexpr std::chrono::seconds IDLE_TIMEOUT{3};
constexpr std::chrono::seconds DEADLINE{7};

HttpResponse ok(const std::string& body) { return {200, "OK", std::nullopt, body}; }
HttpResponse redirect(long status, const std::string& location) { return {status, "Moved", location, ""}; }

// The failure description of `Kind` that `action` ends with.
template <typename Kind>
std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Kind& failure) {
    return failure.what();
  }
  ADD_FAILURE() << "no failure";
  return "";
}

FetchedRecord fetch(FakeHttpClient& client, const std::string& url) {
  return fetch_one(testing::borrowed(client), url, single_fetch_rules(IDLE_TIMEOUT, DEADLINE, 0));
}

// The failure description of `Kind` that fetching `url` ends with.
template <typename Kind>
std::string fetch_failure(FakeHttpClient& client, const std::string& url) {
  return failure_of<Kind>([&] { fetch(client, url); });
}

std::vector<std::string> requested_urls(const FakeHttpClient& client) {
  std::vector<std::string> urls;
  for (const HttpRequest& request : client.requests()) urls.push_back(request.url);
  return urls;
}

TEST(Fetch, ReturnsTheBodyOfA2xxResponseUnchanged) {
  const std::string body = "\xef\xbb\xbfVersion: DAXL-1\r\nA: b\rc\n\xc3\xa4\n";
  const std::pair<HttpResponse, std::string> cases[] = {
      {ok(body), body},
      {{201, "Created", std::nullopt, RECORD}, RECORD},
      {{204, "No Content", std::nullopt, ""}, ""},
      {{299, "", std::nullopt, RECORD}, RECORD},
      // A Location outside a redirect is no reason to go anywhere.
      {{200, "OK", "http://elsewhere.example/", RECORD}, RECORD},
  };
  for (const auto& [response, expected] : cases) {
    FakeHttpClient client;
    client.answer("http://records.example/daxl.txt", {response});
    const FetchedRecord fetched = fetch(client, "http://records.example/daxl.txt");
    EXPECT_EQ(fetched.body, expected) << response.status;
    EXPECT_EQ(fetched.url, "http://records.example/daxl.txt");
    EXPECT_EQ(requested_urls(client), std::vector<std::string>{"http://records.example/daxl.txt"});
  }
}

TEST(Fetch, StatusesOutside2xxFailNamingCodeAndReason) {
  const std::pair<HttpResponse, std::string> cases[] = {
      {{404, "Not Found", std::nullopt, "no"}, "HTTP status 404 Not Found"},
      {{500, "Internal Oops", std::nullopt, ""}, "HTTP status 500 Internal Oops"},
      {{404, "", std::nullopt, ""}, "HTTP status 404"},
      {{199, "Early", std::nullopt, RECORD}, "HTTP status 199 Early"},
      {{300, "Multiple Choices", std::nullopt, RECORD}, "HTTP status 300 Multiple Choices"},
      {{302, "Found", std::nullopt, ""}, "HTTP status 302 Found without a Location header"},
      {{308, "", std::nullopt, ""}, "HTTP status 308 without a Location header"},
      // Only 301, 302, 303, 307 and 308 are followed.
      {redirect(300, "/elsewhere"), "HTTP status 300 Moved"},
      {redirect(304, "/elsewhere"), "HTTP status 304 Moved"},
      {redirect(305, "/elsewhere"), "HTTP status 305 Moved"},
      // Carried as sent: what reaches the terminal is cleaned where it is written.
      {{403, "No\x1b[2J \xc3\xa4", std::nullopt, ""}, "HTTP status 403 No\x1b[2J \xc3\xa4"},
  };
  for (const auto& [response, expected] : cases) {
    FakeHttpClient client;
    client.answer("https://records.example/daxl.txt", {response});
    EXPECT_EQ(fetch_failure<SystemFailure>(client, "https://records.example/daxl.txt"),
              expected + " from https://records.example/daxl.txt");
    EXPECT_EQ(client.requests().size(), 1u);
  }
}

TEST(Fetch, FollowsEachRedirectStatusKeepingTheBoundsOfTheFetch) {
  for (const long status : {301, 302, 303, 307, 308}) {
    FakeHttpClient client;
    client.answer("http://a.example/start", {redirect(status, "https://b.example/moved")});
    client.answer("https://b.example/moved", {redirect(status, "https://b.example/record")});
    client.answer("https://b.example/record", {ok(RECORD)});
    const auto before = std::chrono::steady_clock::now();
    const FetchedRecord fetched = fetch(client, "http://a.example/start");
    const auto after = std::chrono::steady_clock::now();
    EXPECT_EQ(fetched.body, RECORD) << status;
    EXPECT_EQ(fetched.url, "https://b.example/record") << status;
    EXPECT_EQ(requested_urls(client), (std::vector<std::string>{"http://a.example/start", "https://b.example/moved",
                                                                "https://b.example/record"}));
    // The deadline runs from when the first hop is sent, which the client
    // tells: every later hop ends by that time, but for the blink it waited
    // for its turn.
    const std::vector<HttpRequest>& requests = client.requests();
    EXPECT_EQ(requests.front().ends_by, std::nullopt);
    for (const HttpRequest& request : requests) {
      EXPECT_EQ(request.idle_timeout, IDLE_TIMEOUT);
      EXPECT_EQ(request.deadline, DEADLINE);
      if (&request == &requests.front()) continue;
      EXPECT_GE(request.ends_by, before + DEADLINE);
      EXPECT_LE(request.ends_by, after + DEADLINE);
    }
  }
}

// Answers URL-0 to URL-(length - 1) with a redirect to the next, and
// URL-length with the record.
void serve_chain(FakeHttpClient& client, const std::string& url, int length) {
  client.answer(url + "-" + std::to_string(length), {ok(RECORD)});
  for (int step = 0; step < length; ++step) {
    client.answer(url + "-" + std::to_string(step), {redirect(302, url + "-" + std::to_string(step + 1))});
  }
}

TEST(Fetch, FollowsAtMostTenRedirects) {
  static_assert(MAX_REDIRECTS == 10);
  FakeHttpClient client;
  serve_chain(client, "http://records.example/10", 10);
  serve_chain(client, "http://records.example/11", 11);
  EXPECT_EQ(fetch(client, "http://records.example/10-0").body, RECORD);
  EXPECT_EQ(fetch_failure<SystemFailure>(client, "http://records.example/11-0"),
            "too many redirects: more than 10, the last from http://records.example/11-10");
}

TEST(Fetch, RedirectsToOneAddressAtMostFourTimes) {
  // The typed URL is not counted: /againN answers 302 to itself N times.
  static_assert(MAX_REDIRECTS_TO_ONE_ADDRESS == 4);
  FakeHttpClient client;
  for (const int loops : {4, 5}) {
    const std::string url = "http://records.example/again" + std::to_string(loops);
    client.answer(url, [&] {
      std::vector<FakeHttpClient::Outcome> outcomes(loops, redirect(302, url));
      outcomes.push_back(ok(RECORD));
      return outcomes;
    }());
  }
  client.answer("http://records.example/a", {redirect(301, "http://records.example/b")});
  client.answer("http://records.example/b", {redirect(301, "http://records.example/a")});
  EXPECT_EQ(fetch(client, "http://records.example/again4").body, RECORD);
  EXPECT_EQ(fetch_failure<SystemFailure>(client, "http://records.example/again5"),
            "redirect loop: more than 4 redirects to http://records.example/again5");
  EXPECT_EQ(fetch_failure<SystemFailure>(client, "http://records.example/a"),
            "redirect loop: more than 4 redirects to http://records.example/b");
}

TEST(Fetch, OnlyHttpAndHttpsUrlsAreFetched) {
  // Refused before anything is requested.
  const std::pair<std::string, std::string> typed[] = {
      {"ftp://127.0.0.1/record.txt", "unsupported URL scheme \"ftp\" in \"ftp://127.0.0.1/record.txt\""},
      {"FILE:///etc/hostname", "unsupported URL scheme \"file\" in \"FILE:///etc/hostname\""},
      {"httpx://records.example/", "unsupported URL scheme \"httpx\" in \"httpx://records.example/\""},
      {"://records.example/daxl.txt", "URL without a scheme: \"://records.example/daxl.txt\""},
      // Without "://" it is no URL at all, whatever precedes a colon.
      {"data:,Version: DAXL-1", "not a URL: \"data:,Version: DAXL-1\"; give the record's URL, beginning with https://"},
      {"localhost:8080/record.txt", "not a URL: \"localhost:8080/record.txt\"; give the record's URL"},
      {"127.0.0.1:8080/record.txt", "not a URL: \"127.0.0.1:8080/record.txt\"; give the record's URL"},
      {"records.example/daxl.txt", "not a URL: \"records.example/daxl.txt\"; give the record's URL"},
      {"//records.example/daxl.txt", "not a URL: \"//records.example/daxl.txt\"; give the record's URL"},
      {"", "not a URL: \"\"; give the record's URL"},
  };
  for (const auto& [url, expected] : typed) {
    FakeHttpClient client;
    EXPECT_TRUE(fetch_failure<ValueFailure>(client, url).starts_with(expected)) << url;
    EXPECT_TRUE(client.requests().empty()) << url;
  }
  FakeHttpClient client;
  client.answer("HTTPS://records.example/daxl.txt", {ok(RECORD)});
  EXPECT_EQ(fetch(client, "HTTPS://records.example/daxl.txt").body, RECORD);

  // Redirect targets are held to the same rule.
  const std::string from = "http://records.example/daxl.txt";
  for (const std::string target : {"ftp://127.0.0.1/record.txt", "file:///etc/hostname", "gopher://127.0.0.1/",
                                   "Data:,Version: DAXL-1", "no-scheme"}) {
    FakeHttpClient redirected;
    redirected.answer(from, {redirect(302, target)});
    EXPECT_EQ(fetch_failure<SystemFailure>(redirected, from),
              "refused redirect from " + from + " to " + target + ": only http and https URLs are fetched");
    EXPECT_EQ(redirected.requests().size(), 1u) << target;
  }
}

TEST(Fetch, HttpsNeverRedirectsToPlainHttp) {
  const struct {
    std::string from;
    std::string to;
    bool followed;
  } cases[] = {
      {"https://secure.example/down", "http://plain.example/record", false},
      {"HTTPS://secure.example/down", "HTTP://plain.example/record", false},
      {"https://secure.example/down", "https://secure.example/record", true},
      {"http://plain.example/up", "https://secure.example/record", true},
      {"http://plain.example/up", "http://plain.example/record", true},
  };
  for (const auto& [from, to, followed] : cases) {
    FakeHttpClient client;
    client.answer(from, {redirect(301, to)});
    client.answer(to, {ok(RECORD)});
    if (followed) {
      EXPECT_EQ(fetch(client, from).url, to);
    } else {
      EXPECT_EQ(fetch_failure<SystemFailure>(client, from),
                "refused redirect from " + from + " to " + to + ": it leaves https for plain http");
      EXPECT_EQ(client.requests().size(), 1u) << from;
    }
  }
}

TEST(Fetch, BodyMustBeStrictUtf8) {
  // Named by the URL it came from, after redirects.
  FakeHttpClient client;
  client.answer("http://records.example/typed", {redirect(302, "http://records.example/latin1")});
  client.answer("http://records.example/latin1", {ok("Publisher: Caf\xe9\n")});
  EXPECT_EQ(fetch_failure<FetchFailure>(client, "http://records.example/typed"),
            "response body from http://records.example/latin1: invalid UTF-8 at byte 14; if it is the asset, give the "
            "URL of its record instead and the "
            "downloaded asset with --asset");
}

TEST(Fetch, AHopsFailureEndsTheFetchAsItCame) {
  // The kind is kept: a ValueFailure stays one.
  FakeHttpClient client;
  client.answer("http://records.example/typed", {redirect(302, "http://records.example/next")});
  client.answer("http://records.example/next", {SystemFailure("timed out: the fetch, redirects included, ...")});
  client.answer("http://records.example/unusable", {redirect(302, "http://records.example/bad")});
  client.answer("http://records.example/bad", {ValueFailure("unusable URL \"http://records.example/bad\": ...")});
  EXPECT_EQ(fetch_failure<SystemFailure>(client, "http://records.example/typed"),
            "timed out: the fetch, redirects included, ...");
  EXPECT_EQ(fetch_failure<ValueFailure>(client, "http://records.example/unusable"),
            "unusable URL \"http://records.example/bad\": ...");
}

TEST(Fetch, UserInformationIsHiddenInEveryFailure) {
  const std::string user = "alice:s3cret@";
  FakeHttpClient client;
  const std::string at = "http://" + user + "records.example";
  client.answer(at + "/to-ftp", {redirect(302, "ftp://bob:hunter2@records.example/record.txt")});
  client.answer(at + "/loop", {redirect(302, "http://bob:hunter2@records.example/loop")});
  client.answer("http://bob:hunter2@records.example/loop", {redirect(302, "http://bob:hunter2@records.example/loop")});
  client.answer(at + "/latin1", {ok("Publisher: Caf\xe9\n")});
  client.answer("https://" + user + "records.example/down", {redirect(301, "http://bob:hunter2@records.example/x")});
  serve_chain(client, at + "/long", 11);
  const std::pair<std::string, std::string> cases[] = {
      {at + "/missing", "HTTP status 404 Not Found from http://***@records.example/missing"},
      {at + "/to-ftp",
       "refused redirect from http://***@records.example/to-ftp to ftp://***@records.example/record.txt: only http "
       "and https URLs are fetched"},
      {at + "/loop", "redirect loop: more than 4 redirects to http://***@records.example/loop"},
      {at + "/latin1",
       "response body from http://***@records.example/latin1: invalid UTF-8 at byte 14; if it is the asset, give the "
       "URL of "
       "its record instead and the downloaded asset with --asset"},
      {"https://" + user + "records.example/down",
       "refused redirect from https://***@records.example/down to http://***@records.example/x: it leaves https for "
       "plain http"},
      {at + "/long-0", "too many redirects: more than 10, the last from http://***@records.example/long-10"},
      {"ftp://" + user + "records.example/x", "unsupported URL scheme \"ftp\" in \"ftp://***@records.example/x\""},
      {user + "records.example/x", "not a URL: \"***@records.example/x\""},
      {"//" + user + "records.example/x", "not a URL: \"//***@records.example/x\""},
  };
  for (const auto& [url, expected] : cases) {
    const std::string failure = failure_of<Failure>([&] { fetch(client, url); });
    EXPECT_TRUE(failure.starts_with(expected)) << failure;
    for (const std::string secret : {"alice", "s3cret", "bob", "hunter2"}) {
      EXPECT_EQ(failure.find(secret), std::string::npos) << failure;
    }
  }
}

// Fetches run together by ScheduledFetches through `client`, each told its
// outcome once, looked at round by round.
class Together {
 public:
  explicit Together(FakeHttpClient& client)
      : fetches_(testing::borrowed(client), {.limits = {.per_host = 8, .total = 64},
                                             .policy = {.retries = 0},
                                             .bound = std::chrono::minutes(10),
                                             .idle_timeout = IDLE_TIMEOUT,
                                             .deadline = DEADLINE}) {}

  void add(const std::string& url) {
    const std::size_t id = added_++;
    fetches_.add(
        url,
        [this, id](Outcome<FetchedRecord> outcome) {
          const auto* record = std::get_if<FetchedRecord>(&outcome);
          const std::string said = record
                                       ? "record from " + record->url
                                       : std::visit([](const Failure& failure) { return std::string(failure.what()); },
                                                    std::get<CaughtFailure>(outcome));
          EXPECT_TRUE(told_.emplace(id, said).second) << "told twice: " << id;
        },
        std::chrono::steady_clock::now());
  }

  // The outcomes told since the last round: the hops that may go are sent,
  // and those under way waited for once.
  std::map<std::size_t, std::string> round() {
    fetches_.send(std::chrono::steady_clock::now());
    if (fetches_.under_way()) fetches_.wait(std::nullopt);
    std::map<std::size_t, std::string> told;
    for (const auto& [id, said] : told_) {
      if (shown_.insert(id).second) told.emplace(id, said);
    }
    return told;
  }

  // The outcomes told so far that no round returned.
  std::map<std::size_t, std::string> told_at_once() {
    std::map<std::size_t, std::string> told;
    for (const auto& [id, said] : told_) {
      if (shown_.insert(id).second) told.emplace(id, said);
    }
    return told;
  }

  bool idle() const { return fetches_.idle(); }

 private:
  ScheduledFetches fetches_;
  std::size_t added_ = 0;
  std::map<std::size_t, std::string> told_;
  std::set<std::size_t> shown_;
};

using Told = std::map<std::size_t, std::string>;

TEST(ScheduledFetches, FetchesGoOnWithoutWaitingForEachOther) {
  // A fetch that is redirected asks for its next hop as soon as its host
  // lets it; one that fails ends alone; a URL that cannot be fetched ends at
  // once.
  FakeHttpClient client;
  client.answer("http://a.example/0", {redirect(302, "http://a.example/1")});
  client.answer("http://a.example/1", {redirect(302, "http://a.example/2")});
  client.answer("http://a.example/2", {ok(RECORD)});
  client.answer("http://b.example/", {ok(RECORD)});
  client.answer("http://d.example/", {SystemFailure("cannot fetch http://d.example/: refused")});
  Together fetches(client);
  for (const std::string url : {"http://a.example/0", "http://b.example/", "ftp://c.example/", "http://d.example/"})
    fetches.add(url);

  EXPECT_EQ(
      fetches.told_at_once(),
      (Told{{2, "unsupported URL scheme \"ftp\" in \"ftp://c.example/\": only http and https URLs are fetched"}}));
  EXPECT_EQ(fetches.round(),
            (Told{{1, "record from http://b.example/"}, {3, "cannot fetch http://d.example/: refused"}}));
  EXPECT_EQ(fetches.round(), Told{});
  EXPECT_EQ(fetches.round(), (Told{{0, "record from http://a.example/2"}}));
  EXPECT_TRUE(fetches.idle());
  EXPECT_EQ(requested_urls(client),
            (std::vector<std::string>{"http://a.example/0", "http://b.example/", "http://d.example/",
                                      "http://a.example/1", "http://a.example/2"}));
}

TEST(ScheduledFetches, EachFetchCountsItsOwnRedirects) {
  // Two fetches of the same ten-redirect chain, and a third started later:
  // none is charged with the others' redirects.
  FakeHttpClient client;
  serve_chain(client, "http://records.example/10", 10);
  Together fetches(client);
  fetches.add("http://records.example/10-0");
  fetches.add("http://records.example/10-0");
  Told told;
  for (int round = 0; round < 6; ++round) told.merge(fetches.round());
  fetches.add("http://records.example/10-0");
  while (!fetches.idle()) told.merge(fetches.round());
  EXPECT_EQ(told, (Told{{0, "record from http://records.example/10-10"},
                        {1, "record from http://records.example/10-10"},
                        {2, "record from http://records.example/10-10"}}));
}

// A hop that failed for a while is tried again where it failed, not at the
// URL given.
TEST(ScheduledFetches, ARetryStartsAtTheHopThatFailed) {
  FakeHttpClient client;
  client.answer("http://a.example/r", {redirect(302, "http://b.example/moved")});
  client.answer("http://b.example/first", {ok(RECORD)});
  client.answer("http://b.example/moved",
                {HttpResponse{503, "Busy", std::nullopt, "", std::chrono::seconds(0)}, ok(RECORD)});
  ScheduledFetches fetches(testing::borrowed(client), {.limits = {.per_host = 1, .total = 64},
                                                       .policy = {.retries = 1},
                                                       .bound = std::chrono::minutes(10),
                                                       .idle_timeout = IDLE_TIMEOUT,
                                                       .deadline = DEADLINE});
  std::map<std::string, std::string> told;
  for (const std::string url : {"http://a.example/r", "http://b.example/first"}) {
    fetches.add(
        url, [&told, url](Outcome<FetchedRecord> outcome) { told[url] = take(std::move(outcome)).url; },
        std::chrono::steady_clock::now());
  }
  while (!fetches.idle()) {
    const auto wake = fetches.send(std::chrono::steady_clock::now());
    if (fetches.under_way())
      fetches.wait(std::nullopt);
    else if (wake)
      std::this_thread::sleep_until(*wake);
  }
  EXPECT_EQ(told, (std::map<std::string, std::string>{{"http://a.example/r", "http://b.example/moved"},
                                                      {"http://b.example/first", "http://b.example/first"}}));
  EXPECT_EQ(requested_urls(client), (std::vector<std::string>{"http://a.example/r", "http://b.example/first",
                                                              "http://b.example/moved", "http://b.example/moved"}));
}

}  // namespace
}  // namespace daxl::cli
