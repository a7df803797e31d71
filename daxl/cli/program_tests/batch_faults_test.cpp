// verify-batch through the real binary against a fleet of hosts on loopback
// addresses that misbehave as hosts on the internet do: busy answers with a
// Retry-After in both forms, resets, stalls, a host that never answers and
// one that refuses. The fleet counts, host by host, the connections and how
// many were open at once, and the requests that came before a wait it asked
// for had passed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "daxl/cli/net/host_schedule.hpp"
#include "daxl/testing/run.hpp"
#include "daxl/testing/signer.hpp"
#include "daxl/testing/test_fleet.hpp"
#include "daxl/testing/test_pki.hpp"

namespace daxl::cli {
namespace {

using testing::HostFigures;
using testing::RunResult;
using testing::TestFleet;

// A record whose answers each take a while (its lines come 20 ms apart), so
// that a host's requests overlap and its connections pile up to the cap.
constexpr char SLOW_ANSWER[] = "!drip 0.02\n";
// Records queued behind each fault. A host that answers 429 or 503 first is
// then asked once a second, its rate learned from no successes: a few
// records show the pause without making the test slow.
constexpr int BEHIND_A_FAULT = 3;

const std::vector<std::string>& addresses() {
  static const std::vector<std::string> made = testing::fleet_addresses(6);
  return made;
}

const testing::TestCa& fleet_ca() {
  static const testing::TestCa made = testing::make_test_ca("faults-ca");
  return made;
}

// A fleet of every address but the last, which is left to refuse; the ones
// in `silent` never answer.
TestFleet make_fleet(const std::vector<std::string>& silent = {}) {
  std::vector<std::string> hosts;
  for (std::size_t i = 0; i + 1 < addresses().size(); ++i) {
    if (std::find(silent.begin(), silent.end(), addresses()[i]) == silent.end()) hosts.push_back(addresses()[i]);
  }
  static const testing::TlsIdentity tls =
      testing::issue_certificate(fleet_ca(), "fleet", testing::ip_names(addresses()));
  return TestFleet(hosts, silent, tls);
}

std::string record_answer(const std::string& url) {
  static const testing::TestKey key = testing::make_test_key();
  return testing::http_response("200 OK", testing::signed_record_lines(url, key, "asset"));
}

// A first answer, then the record from the second request on.
std::string once(const std::string& first, const std::string& url) {
  return "!sequence\n" + first + "!next\n" + record_answer(url);
}

// `count` URLs on `host` that serve their records, slowly when `slow`, as a
// list.
std::string records(const TestFleet& fleet, const std::string& host, int count, bool slow = true) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    const std::string url = fleet.url(host, "/records/" + std::to_string(i) + ".txt");
    fleet.serve(host, "/records/" + std::to_string(i) + ".txt", (slow ? SLOW_ANSWER : "") + record_answer(url));
    list += url + "\n";
  }
  return list;
}

RunResult audit(const std::string& list, const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {"verify-batch", "--json", "--cacert", fleet_ca().certificate};
  args.insert(args.end(), options.begin(), options.end());
  return testing::run_daxl(args, list);
}

// The JSON lines of a run by their requests.
std::map<std::string, std::string> lines_by_request(const std::string& out) {
  std::map<std::string, std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(R"("request":")");
    if (at == std::string::npos) continue;
    const std::size_t start = at + 11;
    lines[line.substr(start, line.find('"', start) - start)] = line;
  }
  return lines;
}

bool has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// What each host's connections may be: never more than the cap at once, nor
// more than the first connections before the host first answered. A host
// that never answers is left out of the second: daxl opens the next attempt
// as soon as one times out, and the server may count the two for a moment,
// before it has seen the first one's close.
void expect_within_caps(const std::map<std::string, HostFigures>& figures, const std::string& never_answers = "") {
  for (const auto& [host, seen] : figures) {
    EXPECT_LE(seen.most_at_once, 8) << host;
    if (host != never_answers) {
      EXPECT_LE(seen.most_before_answer, FIRST_CONNECTIONS) << host;
    }
  }
}

// The faults that a retry mends, each the first URL of a host with records
// queued behind it, so that the host's pause holds back requests
// that would otherwise be sent at once.
struct TransientFault {
  std::string name;
  std::string first_answer;
  std::string json;  // the members of the FAILED line without retries, from "error_kind" to "line"
};

const TransientFault TRANSIENT_FAULTS[] = {
    {"503 once, Retry-After in seconds", testing::http_response("503 Service Unavailable", "", "Retry-After: 1\r\n"),
     R"("error_kind":"http","http_status":503,"line":)"},
    {"429 once, Retry-After in seconds", testing::http_response("429 Too Many Requests", "", "Retry-After: 2\r\n"),
     R"("error_kind":"http","http_status":429,"line":)"},
    {"429 once, Retry-After as a date",
     testing::http_response("429 Too Many Requests", "", "Retry-After: {date+2}\r\n"),
     R"("error_kind":"http","http_status":429,"line":)"},
    {"a reset before any answer", "!reset\n", R"("error_kind":"reset","line":)"},
};

// A list with each transient fault first on a host of its own, then that
// host's records, and a fifth host's slow records alone.
std::string faulty_list(const TestFleet& fleet, std::vector<std::string>& faulty_urls) {
  std::string list;
  for (std::size_t i = 0; i < std::size(TRANSIENT_FAULTS); ++i) {
    const std::string& host = addresses()[i];
    const std::string url = fleet.url(host, "/first.txt");
    fleet.serve(host, "/first.txt", once(TRANSIENT_FAULTS[i].first_answer, url));
    faulty_urls.push_back(url);
    list += url + "\n" + records(fleet, host, BEHIND_A_FAULT, false);
  }
  return list + records(fleet, addresses()[4], 30);
}

// Busy answers and a reset end VALID once tried again; no host is asked
// again before the wait it asked for has passed, and each faulty request is
// sent twice, the others once.
TEST(BatchFaults, TransientFailuresEndValidAfterTheirWaits) {
  const TestFleet fleet = make_fleet();
  std::vector<std::string> faulty_urls;
  const std::string list = faulty_list(fleet, faulty_urls);
  const RunResult result = audit(list);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  const auto lines = lines_by_request(result.out);
  ASSERT_EQ(lines.size(), 4 * (BEHIND_A_FAULT + 1) + 30u) << result.out;
  for (const auto& [request, line] : lines) EXPECT_TRUE(has(line, R"("status":"VALID")")) << line;
  const auto figures = fleet.figures();
  for (std::size_t i = 0; i < std::size(TRANSIENT_FAULTS); ++i) {
    const HostFigures& seen = figures.at(addresses()[i]);
    EXPECT_EQ(seen.requests, BEHIND_A_FAULT + 2) << TRANSIENT_FAULTS[i].name;
    EXPECT_EQ(seen.early, 0) << TRANSIENT_FAULTS[i].name;
  }
  const HostFigures& busy = figures.at(addresses()[4]);
  EXPECT_EQ(busy.requests, 30);
  // Once the host answered, its connections grew past the first ones.
  EXPECT_GT(busy.most_at_once, FIRST_CONNECTIONS);
  expect_within_caps(figures);
}

// With --retries 0 the same faults end FAILED, each after its one attempt,
// saying that another may help and what the server asked to wait.
TEST(BatchFaults, WithoutRetriesTransientFailuresStayFailed) {
  const TestFleet fleet = make_fleet();
  std::vector<std::string> faulty_urls;
  const RunResult result = audit(faulty_list(fleet, faulty_urls), {"--retries", "0"});
  EXPECT_EQ(result.status, 2);
  const auto lines = lines_by_request(result.out);
  for (std::size_t i = 0; i < std::size(TRANSIENT_FAULTS); ++i) {
    const std::string& line = lines.at(faulty_urls[i]);
    EXPECT_TRUE(line.starts_with(R"({"attempts":1,"error":")")) << line;
    EXPECT_TRUE(has(line, TRANSIENT_FAULTS[i].json)) << TRANSIENT_FAULTS[i].name << ": " << line;
    EXPECT_TRUE(line.ends_with(R"("status":"FAILED","transient":true})")) << line;
    EXPECT_EQ(fleet.figures().at(addresses()[i]).requests, BEHIND_A_FAULT + 1) << TRANSIENT_FAULTS[i].name;
  }
  EXPECT_TRUE(has(lines.at(faulty_urls[1]), R"(,"retry_after":2,)")) << lines.at(faulty_urls[1]);
  // The date, a whole second rounded up, asks for 2 or 3 seconds.
  EXPECT_TRUE(has(lines.at(faulty_urls[2]), R"(,"retry_after":2,)") ||
              has(lines.at(faulty_urls[2]), R"(,"retry_after":3,)"))
      << lines.at(faulty_urls[2]);
  int valid = 0;
  for (const auto& [request, line] : lines) valid += has(line, R"("status":"VALID")");
  EXPECT_EQ(valid, 4 * BEHIND_A_FAULT + 30);
}

// A host that never answers and one that refuses: every request to them
// ends FAILED after at most five connection attempts to each, however many
// are queued, while the other hosts' requests end VALID. A request that
// stalls after its header, tried again, ends VALID too, and does not make
// its host down.
TEST(BatchFaultsSlow, DeadHostsCostAFewAttempts) {
  const std::string& silent = addresses()[0];
  const std::string& refusing = addresses().back();
  const TestFleet fleet = make_fleet({silent});
  const std::string& live = addresses()[1];
  const std::string stalled = fleet.url(live, "/stalled.txt");
  fleet.serve(live, "/stalled.txt", once("!silent\nHTTP/1.1 200 OK\r\nContent-Length: 600\r\n\r\n", stalled));
  std::string list = stalled + "\n";
  for (int i = 0; i < 30; ++i) {
    for (const std::string& dead : {silent, refusing})
      list += fleet.url(dead, "/records/" + std::to_string(i) + ".txt") + "\n";
  }
  list += records(fleet, live, 10);
  const RunResult result = audit(list);
  EXPECT_EQ(result.status, 2);
  const auto lines = lines_by_request(result.out);
  ASSERT_EQ(lines.size(), 71u) << result.out;
  std::map<std::string, int> attempts;  // each dead host's, as the lines tell
  for (const auto& [request, line] : lines) {
    if (!request.starts_with("https://" + silent + ":") && !request.starts_with("https://" + refusing + ":")) {
      EXPECT_TRUE(has(line, R"("status":"VALID")")) << line;
      continue;
    }
    const std::string host = request.starts_with("https://" + silent + ":") ? silent : refusing;
    const std::string kind = host == silent ? "timeout" : "connect";
    EXPECT_TRUE(has(line, R"("error_kind":"host_down")") || has(line, "\"error_kind\":\"" + kind + "\"")) << line;
    EXPECT_TRUE(has(line, R"("status":"FAILED")")) << line;
    attempts[host] += std::stoi(line.substr(line.find(R"("attempts":)") + 11));
  }
  EXPECT_LE(attempts[silent], 5);
  EXPECT_LE(attempts[refusing], 5);
  EXPECT_TRUE(has(result.out, "the host is down: it failed to connect 3 times in a row")) << result.out;
  const auto figures = fleet.figures();
  EXPECT_LE(figures.at(silent).connections, 5);
  EXPECT_EQ(figures.at(silent).requests, 0);
  EXPECT_EQ(figures.at(live).requests, 12);
  expect_within_caps(figures, silent);
}

}  // namespace
}  // namespace daxl::cli
