// The program's HTTP client against real servers on 127.0.0.1, through
// fetch_record and RecordFetcher, with the waits shortened: what takes real
// sockets, TLS and libcurl. The rules built on top are tested in
// fetch_test.cpp.
#include "daxl/cli/net/http_client.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "daxl/cli/net/fetch.hpp"
#include "daxl/cli/net/fetch_hops.hpp"
#include "daxl/cli/net/http_header.hpp"
#include "daxl/cli/net/scheduled_fetches.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/record.hpp"
#include "daxl/testing/environment.hpp"
#include "daxl/testing/fake_http_client.hpp"
#include "daxl/testing/run.hpp"
#include "daxl/testing/test_pki.hpp"
#include "daxl/testing/test_server.hpp"
#include "daxl/version.hpp"

namespace daxl::cli {
namespace {

using testing::EnvironmentOverride;
using testing::http_response;
using testing::redirect_response;
using testing::TestServer;

const std::string RECORD = "Version: DAXL-1\nCanonical: https://records.example/daxl.txt\n";
const std::string BODY_BOUND = "1 MiB (1048576 bytes), the most a record may have";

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

class CurlHttpClient : public ::testing::Test {
 protected:
  static const testing::TestCa& ca() {
    static const testing::TestCa made = testing::make_test_ca("fetch-ca");
    return made;
  }
  // The test CA's certificate, read as --cacert reads it.
  static const PemCertificates& ca_certificates() {
    static const PemCertificates read{testing::read_text(ca().certificate)};
    return read;
  }
  // Trusts the test CA only; one second of silence is a timeout, and no test
  // here comes near the deadline but the one that shortens it further.
  static HttpSettings settings() {
    return {ca_certificates(), std::chrono::seconds(5), std::chrono::seconds(1), std::chrono::seconds(30)};
  }
  static std::string fetch(const std::string& url) { return fetch_record(url, settings()).body; }
  static testing::TlsIdentity identity(const std::string& name, const std::string& subject_alt_name) {
    return testing::issue_certificate(ca(), name, subject_alt_name);
  }
};

// A single fetch's rules for a client that shares its connections: one
// second of silence is a timeout, no retries.
FetchRules shared_rules() { return single_fetch_rules(std::chrono::seconds(1), std::chrono::seconds(30), 0); }

// The request head that an "!echo" path of the server answers with.
std::string agreed_request(const TestServer& server) {
  return "GET /echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\nUser-Agent: daxl/" +
         std::string(VERSION) + "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
}

TEST_F(CurlHttpClient, SendsExactlyTheAgreedRequest) {
  // The same whether the client shares its connections or not: an HTTP/1.1
  // connection is never used twice.
  const TestServer server({{"/echo", "!echo"}, {"/record.txt", RECORD}});
  EXPECT_EQ(fetch(server.url("/echo")), agreed_request(server));
  const std::unique_ptr<HttpClient> shared =
      curl_http_client(ca_certificates(), std::chrono::seconds(5), ConnectionSharing{8, 64});
  EXPECT_EQ(fetch_one(testing::borrowed(*shared), server.url("/echo"), shared_rules()).body, agreed_request(server));
}

TEST_F(CurlHttpClient, UserInformationInAUrlIsNeverSent) {
  // Typed, or in a redirect's Location: no Authorization, nothing else added.
  const TestServer server({
      {"/echo", "!echo"},
      {"/to-echo", redirect_response(302, "http://bob:hunter2@127.0.0.1:{port}/echo")},
      {"/to-echo-token", redirect_response(307, "//ghp_token@127.0.0.1:{port}/echo")},
  });
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  for (const std::string& url : {
           "http://alice:s3cret@" + host + "/echo",
           "http://alice@" + host + "/echo",
           "http://:s3cret@" + host + "/echo",
           "http://alice:s3cret;AUTH=NTLM@" + host + "/echo",
           "http://" + host + "/to-echo",
           "http://alice:s3cret@" + host + "/to-echo",
           "http://" + host + "/to-echo-token",
       }) {
    EXPECT_EQ(fetch(url), agreed_request(server)) << url;
  }
}

TEST_F(CurlHttpClient, UserInformationIsHiddenInEveryFailure) {
  // The client's own failures; those of the rules on top are tested with the
  // in-memory client, and a wait's in EachWaitForDataIsBounded.
  const TestServer server({
      {"/unusable-target", redirect_response(302, "http://bob:hunter2@[::1/x")},
      {"/over", http_response("200 OK", std::string(MAX_RECORD_BYTES + 1, 'a'))},
      {"/two-lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab"},
      {"/endless-header", "!repeat 0\nHTTP/1.1 200 OK\r\nX-Filler: " + std::string(1024, 'x') + "\r\n"},
  });
  const std::string user = "alice:s3cret@";
  const std::string at = "127.0.0.1:" + std::to_string(server.port());
  const std::string closed = "127.0.0.1:" + std::to_string(testing::closed_port());
  const std::pair<std::string, std::string> cases[] = {
      {"http://" + user + at + "/unusable-target",
       "unusable redirect target \"http://***@[::1/x\" from http://***@" + at + "/unusable-target"},
      {"http://" + user + at + "/over", "response body from http://***@" + at + "/over is larger than " + BODY_BOUND},
      {"http://" + user + at + "/two-lengths",
       "response from http://***@" + at + "/two-lengths has conflicting Content-Length values"},
      {"http://" + user + at + "/endless-header",
       "response header from http://***@" + at + "/endless-header is larger than 64 KiB"},
      {"http://" + user + closed + "/x", "cannot fetch http://***@" + closed + "/x: "},
      {"http://" + user + "127.0.0.1:99999/x", "unusable URL \"http://***@127.0.0.1:99999/x\": "},
      // libcurl ends the user information at the first "@", the message at the last.
      {"http://alice@bob:s3cret@" + at + "/x", "unusable URL \"http://***@" + at + "/x\": "},
  };
  for (const auto& [url, expected] : cases) {
    const std::string failure = failure_of<Failure>([&] { fetch(url); });
    EXPECT_TRUE(failure.starts_with(expected)) << failure;
    for (const std::string secret : {"alice", "s3cret", "bob", "hunter2"}) {
      EXPECT_EQ(failure.find(secret), std::string::npos) << failure;
    }
  }
}

TEST_F(CurlHttpClient, ReturnsTheBodyUnchanged) {
  // Byte-order mark kept, line ends untouched, declared charset ignored.
  const std::string body = "\xef\xbb\xbfVersion: DAXL-1\r\nA: b\rc\n\xc3\xa4\n";
  const TestServer server({
      {"/record.txt", http_response("200 OK", body, "Content-Type: text/plain; charset=iso-8859-1\r\n")},
      {"/created", http_response("201 Created", RECORD)},
      {"/empty", http_response("204 No Content", "")},
  });
  EXPECT_EQ(fetch(server.url("/record.txt")), body);
  EXPECT_EQ(fetch("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/record.txt"), body);
  EXPECT_EQ(fetch(server.url("/created")), RECORD);
  EXPECT_EQ(fetch(server.url("/empty")), "");
}

TEST_F(CurlHttpClient, ResolvesRedirectTargetsAsLibcurlWould) {
  const struct {
    int status;
    std::string location;
    std::string fetched_path;  // where the body came from in the end
  } cases[] = {
      {301, "/dir/record", "/dir/record"},
      {302, "record", "/dir/record"},
      {303, "../dir/./record", "/dir/record"},
      {307, "http://127.0.0.1:{port}/dir/record", "/dir/record"},
      {308, "//127.0.0.1:{port}/dir/record", "/dir/record"},
      {302, "record?from=start", "/dir/record?from=start"},  // the server ignores the query
      {302, "odd name\xc3\xa4", "/dir/odd%20name%c3%a4"},    // encoded as libcurl encodes the redirects it follows
  };
  std::map<std::string, std::string> responses = {{"/dir/record", http_response("200 OK", RECORD)},
                                                  {"/dir/odd%20name%c3%a4", http_response("200 OK", RECORD)}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    responses["/dir/start" + std::to_string(i)] = redirect_response(cases[i].status, cases[i].location);
  }
  const TestServer server(responses);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const FetchedRecord fetched = fetch_record(server.url("/dir/start" + std::to_string(i)), settings());
    EXPECT_EQ(fetched.body, RECORD) << cases[i].status << " " << cases[i].location;
    EXPECT_EQ(fetched.url, server.url(cases[i].fetched_path)) << cases[i].location;
  }

  for (const std::string target : {"http://[::1", "\x1b[2J"}) {
    server.serve("/unusable", redirect_response(302, target));
    EXPECT_EQ(failure_of<SystemFailure>([&] { fetch(server.url("/unusable")); }),
              "unusable redirect target \"" + target + "\" from " + server.url("/unusable"));
  }
}

TEST_F(CurlHttpClient, UnusableUrlsAreValueFailures) {
  // The reason after the colon is libcurl's wording.
  for (const std::string url : {"http://127.0.0.1:99999/x", "http://[::1/x", "https://", "http://127.0.0.1/a b"}) {
    const std::string failure = failure_of<ValueFailure>([&] { fetch(url); });
    EXPECT_TRUE(failure.starts_with("unusable URL \"" + url + "\": ")) << failure;
    EXPECT_GT(failure.size(), url.size() + 18) << failure;
  }
}

TEST_F(CurlHttpClient, BodyIsBoundLikeARecord) {
  static_assert(MAX_RECORD_BYTES == 0x100000);
  const std::string full(MAX_RECORD_BYTES, 'a');
  const TestServer server({
      {"/full", http_response("200 OK", full)},
      {"/full-chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n" + full + "\r\n0\r\n\r\n"},
      {"/full-unsized", "HTTP/1.1 200 OK\r\n\r\n" + full},
      {"/over", http_response("200 OK", full + "a")},
      {"/over-chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n" + full + "a\r\n0\r\n\r\n"},
      {"/over-in-two-chunks",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n" + full + "\r\n1\r\na\r\n0\r\n\r\n"},
      {"/over-unsized", "HTTP/1.1 200 OK\r\n\r\n" + full + "a"},
      // A length over the bound fails at once, before any body byte is waited for.
      {"/over-declared", "!silent\nHTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n"},
      // Neither length nor chunks: the body would end with the connection.
      {"/endless", "!repeat 0\nHTTP/1.1 200 OK\r\n\r\n" + std::string(64 * 1024 - 1, 'a') + "\n"},
  });
  for (const std::string path : {"/full", "/full-chunked", "/full-unsized"}) {
    EXPECT_EQ(fetch(server.url(path)), full) << path;
  }
  for (const std::string path :
       {"/over", "/over-chunked", "/over-in-two-chunks", "/over-unsized", "/over-declared", "/endless"}) {
    EXPECT_EQ(failure_of<SystemFailure>([&] { fetch(server.url(path)); }),
              "response body from " + server.url(path) + " is larger than " + BODY_BOUND);
  }
}

TEST_F(CurlHttpClient, ConflictingContentLengthsFail) {
  // A few of ResponseHeader's cases, to show that a conflict ends the
  // transfer; only the final response's header counts.
  const std::pair<std::string, bool> cases[] = {
      {"Content-Length: 5\r\nContent-Length: 7\r\n", false},
      {"Content-Length: 5, 7\r\n", false},
      {"Content-Length: 5, 5\r\n", true},
      {"Content-Length: 05\r\nCONTENT-LENGTH:5\t\r\n", true},
  };
  const std::string body = "abcdefg";
  std::map<std::string, std::string> responses = {
      {"/interim",
       "HTTP/1.1 100 Continue\r\nContent-Length: 7\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n" + body},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    responses["/" + std::to_string(i)] = "HTTP/1.1 200 OK\r\n" + cases[i].first + "\r\n" + body;
  }
  const TestServer server(responses);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string url = server.url("/" + std::to_string(i));
    if (cases[i].second) {
      EXPECT_EQ(fetch(url), body.substr(0, 5)) << cases[i].first;
    } else {
      EXPECT_EQ(failure_of<SystemFailure>([&] { fetch(url); }),
                "response from " + url + " has conflicting Content-Length values")
          << cases[i].first;
    }
  }
  EXPECT_EQ(fetch(server.url("/interim")), body.substr(0, 5));
}

// The header of a response with RECORD as its body, `size` bytes long.
std::string response_with_header_of(std::size_t size) {
  const std::size_t bare = http_response("200 OK", RECORD).size() - RECORD.size();
  std::string filler = "X-Filler: \r\n";
  filler.insert(filler.size() - 2, size - bare - filler.size(), 'x');
  return http_response("200 OK", RECORD, filler);
}

TEST_F(CurlHttpClient, HeaderIsCapped) {
  // Header lines that never end, as fast as they go and 0.2 s apart (each
  // wait well within the bound); and one line that never ends.
  const std::string filler = "X-Filler: " + std::string(16 * 1024, 'x');
  const TestServer server({
      {"/full", response_with_header_of(MAX_HEADER_BYTES)},
      {"/over", response_with_header_of(MAX_HEADER_BYTES + 1)},
      {"/endless", "!repeat 0\nHTTP/1.1 200 OK\r\n" + filler + "\r\n"},
      {"/endless-slow", "!repeat 0.2\nHTTP/1.1 200 OK\r\n" + filler + "\r\n"},
      {"/endless-line", "!repeat 0\nHTTP/1.1 200 OK\r\n" + filler},
  });
  static_assert(MAX_HEADER_BYTES == 64 * 1024);
  EXPECT_EQ(fetch(server.url("/full")), RECORD);
  for (const std::string path : {"/over", "/endless", "/endless-slow"}) {
    EXPECT_EQ(failure_of<SystemFailure>([&] { fetch(server.url(path)); }),
              "response header from " + server.url(path) + " is larger than 64 KiB");
  }
  // libcurl ends a line long before the cap, in its own words.
  const std::string failure = failure_of<SystemFailure>([&] { fetch(server.url("/endless-line")); });
  EXPECT_TRUE(failure.starts_with("cannot fetch " + server.url("/endless-line") + ": ")) << failure;
}

TEST_F(CurlHttpClient, ResponsesCutShortFail) {
  const TestServer server({
      {"/short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nVersion: DAXL-1\n"},
      {"/chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nVersion: DAXL-1\n\r\n"},
      {"/headers", "HTTP/1.1 200 OK\r\nContent-Le"},
      {"/reset", "!reset\nHTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nVersion: DAXL-1\n"},
      // A reset is no end for a body that runs until the connection ends.
      {"/reset-unsized", "!reset\nHTTP/1.1 200 OK\r\n\r\nVersion: DAXL-1\n"},
  });
  for (const std::string path : {"/short", "/chunked", "/headers", "/reset", "/reset-unsized"}) {
    const std::string failure = failure_of<SystemFailure>([&] { fetch(server.url(path)); });
    EXPECT_TRUE(failure.starts_with("cannot fetch " + server.url(path) + ": ")) << path << ": " << failure;
  }
}

// The outcomes of fetching `urls` together through one client held to
// `settings`, sharing connections as `sharing` says, in the order they
// ended; each with its URL's place in `urls`.
std::vector<Completion<FetchedRecord>> fetch_ended(const std::vector<std::string>& urls, const HttpSettings& settings,
                                                   std::optional<ConnectionSharing> sharing) {
  // Started on the client at once, without a schedule, so that the client
  // alone is seen to hold each to its bounds; a redirect's target is asked
  // for as soon as it comes, within the fetch's deadline.
  const std::unique_ptr<HttpClient> client =
      curl_http_client(settings.trusted_roots, settings.connect_timeout, sharing);
  std::map<std::size_t, std::pair<std::size_t, FetchPath>> hops;  // by the client's number: the URL's place, its path
  const auto start = [&](std::size_t place, FetchPath path,
                         std::optional<std::chrono::steady_clock::time_point> ends_by) {
    const std::size_t id = client->start(
        {.url = path.url, .idle_timeout = settings.idle_timeout, .deadline = settings.deadline, .ends_by = ends_by});
    hops.emplace(id, std::pair(place, std::move(path)));
  };
  for (std::size_t place = 0; place < urls.size(); ++place) start(place, {.url = urls[place]}, std::nullopt);
  std::vector<Completion<FetchedRecord>> ended;
  for (auto more = client->wait(std::nullopt); !more.empty(); more = client->wait(std::nullopt)) {
    for (auto& [id, outcome] : more) {
      auto [place, path] = hops.extract(id).mapped();
      std::optional<FetchedRecord> record;
      std::optional<std::chrono::steady_clock::time_point> ends_by;
      if (auto failure = cli::failure_of([&] {
            HttpResponse response = take(std::move(outcome));
            ends_by = response.ends_by;
            record = follow(path, std::move(response));
          })) {
        ended.push_back({place, std::move(*failure)});
      } else if (record) {
        ended.push_back({place, std::move(*record)});
      } else {
        start(place, std::move(path), ends_by);
      }
    }
  }
  return ended;
}

// The same without sharing, in the order of `urls`.
std::vector<Outcome<FetchedRecord>> fetch_together(const std::vector<std::string>& urls, const HttpSettings& settings) {
  std::vector<Outcome<FetchedRecord>> outcomes(urls.size());
  for (auto& [id, outcome] : fetch_ended(urls, settings, std::nullopt)) outcomes.at(id) = std::move(outcome);
  return outcomes;
}

// The description of the failure that `outcome` holds, or "" for a record.
std::string failure_text(const Outcome<FetchedRecord>& outcome) {
  const auto* failure = std::get_if<CaughtFailure>(&outcome);
  return failure ? std::visit([](const Failure& caught) { return std::string(caught.what()); }, *failure) : "";
}

// The body that `outcome` holds, or "" for a failure.
std::string body_of(const Outcome<FetchedRecord>& outcome) {
  const auto* record = std::get_if<FetchedRecord>(&outcome);
  return record ? record->body : "";
}

TEST_F(CurlHttpClient, EachWaitForDataIsBounded) {
  // Fetched together, each held to its own bound: lines come 0.3 s apart for
  // longer than the one-second bound, and each wait is short, so that
  // transfer is not cut off while the silent ones beside it are.
  const TestServer server({
      {"/silent", "!silent"},
      {"/stalled", "!silent\nHTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"},
      {"/drip", "!drip 0.3\n" + http_response("200 OK", "Version: DAXL-1\nA: 1\nB: 2\n")},
  });
  const std::string with_user = "http://alice:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/silent";
  const auto outcomes =
      fetch_together({server.url("/silent"), server.url("/stalled"), with_user, server.url("/drip")}, settings());
  EXPECT_EQ(failure_text(outcomes[0]), "timed out: no data for 1 second from " + server.url("/silent"));
  EXPECT_EQ(failure_text(outcomes[1]), "timed out: no data for 1 second from " + server.url("/stalled"));
  EXPECT_EQ(failure_text(outcomes[2]),
            "timed out: no data for 1 second from http://***@127.0.0.1:" + std::to_string(server.port()) + "/silent");
  EXPECT_EQ(body_of(outcomes[3]), "Version: DAXL-1\nA: 1\nB: 2\n") << failure_text(outcomes[3]);
}

TEST_F(CurlHttpClient, WholeFetchEndsByTheDeadline) {
  // Fetched together, each within its own deadline. Every line comes well
  // within the one-second wait. A body dripping for longer than the deadline
  // fails, as does a chain of redirects that each take less but together
  // more; a steady body and the chain's last hop within the deadline are read.
  HttpSettings short_deadline = settings();
  short_deadline.deadline = std::chrono::seconds(2);
  std::string lines;
  for (char name = 'a'; name <= 'p'; ++name) lines += std::string(1, name) + ": 1\n";
  const TestServer server({
      {"/drip", "!drip 0.2\n" + http_response("200 OK", lines)},
      {"/endless", "!repeat 0.2\nHTTP/1.1 200 OK\r\n\r\nA: 1\n"},
      {"/header", "!repeat 0.2\nHTTP/1.1 200 OK\r\nX-Filler: x\r\n"},
      {"/hop0", "!drip 0.4\n" + redirect_response(302, "/hop1")},
      {"/hop1", "!drip 0.4\n" + redirect_response(302, "/record.txt")},
      {"/record.txt", http_response("200 OK", RECORD)},
      {"/steady", "!drip 0.1\n" + http_response("200 OK", "Version: DAXL-1\nA: 1\nB: 2\n")},
  });
  const std::vector<std::string> paths = {"/drip", "/endless", "/header", "/hop0", "/steady", "/hop1"};
  std::vector<std::string> urls;
  for (const std::string& path : paths) urls.push_back(server.url(path));
  const auto outcomes = fetch_together(urls, short_deadline);
  const std::string timed_out = "timed out: the fetch, redirects included, did not end within 2 seconds (at ";
  EXPECT_EQ(failure_text(outcomes[0]), timed_out + server.url("/drip") + ")");
  EXPECT_EQ(failure_text(outcomes[1]), timed_out + server.url("/endless") + ")");
  EXPECT_EQ(failure_text(outcomes[2]), timed_out + server.url("/header") + ")");
  EXPECT_EQ(failure_text(outcomes[3]), timed_out + server.url("/hop1") + ")");
  EXPECT_EQ(body_of(outcomes[4]), "Version: DAXL-1\nA: 1\nB: 2\n") << failure_text(outcomes[4]);
  EXPECT_EQ(body_of(outcomes[5]), RECORD) << failure_text(outcomes[5]);
  static_assert(FETCH_DEADLINE == std::chrono::seconds(60));
}

// On connections kept for reuse, plain and TLS (HTTP/1.1 both), a response
// that the server sends unasked after the one asked for must not pass for
// the answer to the next request: each request reads its own.
TEST_F(CurlHttpClient, SharedConnectionsGiveEachRequestItsOwnAnswer) {
  const std::map<std::string, std::string> responses = {
      {"/first", "!unasked 0.3\n" + http_response("200 OK", "first") + "!next\n" + http_response("200 OK", "unasked")},
      {"/second", "!keep-alive\n" + http_response("200 OK", "second")},
  };
  const TestServer plain(responses);
  const TestServer tls(responses, identity("shared-server", "IP:127.0.0.1"));
  for (const TestServer* server : {&plain, &tls}) {
    const std::unique_ptr<HttpClient> client =
        curl_http_client(ca_certificates(), std::chrono::seconds(5), ConnectionSharing{8, 64});
    const auto fetch_shared = [&](const std::string& path) {
      return fetch_one(testing::borrowed(*client), server->url(path), shared_rules()).body;
    };
    EXPECT_EQ(fetch_shared("/first"), "first");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the unasked response has come
    EXPECT_EQ(fetch_shared("/second"), "second") << server->url("");
    EXPECT_EQ(fetch_shared("/second"), "second") << server->url("");
  }
}

TEST_F(CurlHttpClient, SharedPlainHttpStartsEachRequestWhenItCan) {
  // A slow response (1.6 s) and quick ones (0.8 s, as they drip too), to one
  // plain HTTP server through a shared client: the quick ones do not wait
  // for the slow one's connection in the hope of sharing it, which HTTP/1.1
  // cannot; and with one connection to a host allowed, the one that waits
  // for it is held to its deadline (2 s) from when it is sent, not queued.
  HttpSettings short_deadline = settings();
  short_deadline.deadline = std::chrono::seconds(2);
  const TestServer server({
      {"/slow", "!drip 0.2\n" + http_response("200 OK", "A: 1\nB: 2\nC: 3\nD: 4\nE: 5\nF: 6\n")},
      {"/quick", "!drip 0.2\n" + http_response("200 OK", "A: 1\nB: 2\n")},
  });
  const std::vector<std::string> urls = {server.url("/slow"), server.url("/quick"), server.url("/quick")};
  const auto ended = fetch_ended(urls, short_deadline, ConnectionSharing{8, 64});
  ASSERT_EQ(ended.size(), 3u);
  EXPECT_EQ(ended.back().id, 0u) << "the slow one ends last";
  for (const auto& [id, outcome] : ended) EXPECT_NE(body_of(outcome), "") << id << ": " << failure_text(outcome);

  const auto one_at_a_time =
      fetch_ended({server.url("/slow"), server.url("/quick")}, short_deadline, ConnectionSharing{1, 64});
  ASSERT_EQ(one_at_a_time.size(), 2u);
  for (const auto& [id, outcome] : one_at_a_time)
    EXPECT_NE(body_of(outcome), "") << id << ": " << failure_text(outcome);
}

TEST_F(CurlHttpClient, StalledTlsHandshakeTimesOutAsConnecting) {
  // The servers speak plain TCP: the ClientHello meets silence, or the start
  // of a ServerHello and then silence.
  const std::string server_hello_start = std::string("\x16\x03\x03\x00\x7a\x02\x00\x00\x76\x03\x03", 11) + "0123456789";
  const HttpSettings quick = {ca_certificates(), std::chrono::seconds(1), std::chrono::seconds(1),
                              std::chrono::seconds(30)};
  const TestServer silent(std::map<std::string, std::string>{{"/tls-handshake", "!silent\n"}});
  const TestServer stalled(std::map<std::string, std::string>{{"/tls-handshake", "!silent\n" + server_hello_start}});
  const std::vector<std::string> urls = {"https://127.0.0.1:" + std::to_string(silent.port()) + "/record.txt",
                                         "https://127.0.0.1:" + std::to_string(stalled.port()) + "/record.txt"};
  const auto outcomes = fetch_together(urls, quick);
  for (std::size_t i = 0; i < urls.size(); ++i) {
    EXPECT_EQ(failure_text(outcomes[i]), "timed out: no connection within 1 second to " + urls[i]);
  }
}

TEST_F(CurlHttpClient, ConnectionRefused) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/record.txt";
  EXPECT_TRUE(failure_of<SystemFailure>([&] { fetch(url); }).starts_with("cannot fetch " + url + ": "));
}

TEST_F(CurlHttpClient, TlsTrustsOnlyTheGivenRoots) {
  const TestServer trusted({{"/record.txt", http_response("200 OK", RECORD)}},
                           identity("fetch-server", "IP:127.0.0.1"));
  const testing::TestCa other_ca = testing::make_test_ca("fetch-other-ca");
  const TestServer foreign({{"/record.txt", http_response("200 OK", RECORD)}},
                           testing::issue_certificate(other_ca, "fetch-foreign", "IP:127.0.0.1"));
  const TestServer misnamed({{"/record.txt", http_response("200 OK", RECORD)}},
                            identity("fetch-misnamed", "DNS:other.example"));
  // Neither the usual variables nor the system's store lend trust.
  const EnvironmentOverride environment({{"SSL_CERT_FILE", other_ca.certificate},
                                         {"SSL_CERT_DIR", testing::hashed_directory(other_ca)},
                                         {"CURL_CA_BUNDLE", other_ca.certificate}});
  // The forms the roots take: certificates read from --cacert, and the
  // program's own as a bundle or a hashed directory.
  const std::pair<std::string, TrustedRoots> forms[] = {
      {"certificates", ca_certificates()},
      {"bundle", RootsLocation{ca().certificate}},
      {"hashed directory", RootsLocation{testing::hashed_directory(ca())}},
  };
  const std::pair<std::string, std::string> refused[] = {
      {foreign.url("/record.txt"), "SSL certificate problem: unable to get local issuer certificate"},
      {misnamed.url("/record.txt"), "SSL: no alternative certificate subject name matches target host name"},
  };
  for (const auto& [form, roots] : forms) {
    HttpSettings given = settings();
    given.trusted_roots = roots;
    EXPECT_EQ(fetch_record(trusted.url("/record.txt"), given).body, RECORD) << form;
    for (const auto& [url, problem] : refused) {
      EXPECT_TRUE(failure_of<SystemFailure>([&] {
                    fetch_record(url, given);
                  }).starts_with("cannot fetch " + url + ": " + problem))
          << form << " " << url;
    }
  }
  // The program's own roots, found beside the test binary, are the public
  // web's; certificates given replace them.
  EXPECT_TRUE(failure_of<SystemFailure>([&] {
                fetch_record(trusted.url("/record.txt"), choose_trusted_roots(std::nullopt)());
              }).starts_with("cannot fetch " + trusted.url("/record.txt") + ": SSL certificate problem"));
  EXPECT_EQ(fetch_record(trusted.url("/record.txt"), choose_trusted_roots(ca().certificate)()).body, RECORD);
}

TEST_F(CurlHttpClient, HonoursTheProxyVariables) {
  // The proxy gets the absolute URL; records.example is never resolved here.
  const TestServer proxy({{"/echo", "!echo"}, {"/record.txt", RECORD}});
  const EnvironmentOverride environment({{"http_proxy", proxy.url("")}, {"no_proxy", ""}});
  EXPECT_TRUE(fetch("http://records.example/echo").starts_with("GET http://records.example/echo HTTP/1.1\r\n"));
}

}  // namespace
}  // namespace daxl::cli
