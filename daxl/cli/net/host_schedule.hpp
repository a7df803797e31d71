#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "daxl/cli/net/backoff.hpp"
#include "daxl/cli/net/failure_kind.hpp"

// Which requests are sent when, host by host, so that one host's trouble
// slows only that host: how many connections each may have, when a host is
// down, how fast it may be asked, and how many retries it may spend. The
// decisions only: the caller sends, waits, and tells how each attempt ended,
// passing the time, so that tests drive it with a clock of their own.
// A host here is the host name or address, whatever the scheme and port; a
// connection key is the scheme, host and port, what connections are kept to.
namespace daxl::cli {

// To a connection key with no answer yet, at most this many attempts at
// once: a dead host fails FAILURES_TO_DOWN of them within two connect
// time-outs, while a live one is not held to a single connection.
inline constexpr long FIRST_CONNECTIONS = 2;
// Connection-layer failures in a row, no success between them, after which
// a host is down for the rest of the run.
inline constexpr int FAILURES_TO_DOWN = 3;
// A rate learned from a 429 or 503 is half the host's successes per second
// over this window ...
inline constexpr ScheduleClock::duration RATE_WINDOW = std::chrono::seconds(1);
// ... counted over at least this much of it for a host first asked less
// than a window ago, lest a success in the first instant read as a rate
// without bound ...
inline constexpr ScheduleClock::duration MIN_RATE_WINDOW = std::chrono::milliseconds(100);
// ... and never below this many requests a second ...
inline constexpr double MIN_HOST_RATE = 1.0;
// ... and grows by a twentieth after every this many successes ...
inline constexpr int SUCCESSES_TO_GROW = 20;
inline constexpr double RATE_GROWTH = 1.0 / 20;
// ... but by this much (doubling) until a request sent at the learned rate
// is refused: a host that refuses early, while its first connections open,
// shows how fast daxl started more than what the host bears, and a rate
// halved from that is found again only after hundreds of requests.
inline constexpr double UNTESTED_RATE_GROWTH = 1.0;
// Retries a host may spend in the run: this many, and one for every
// REQUESTS_PER_RETRY requests queued for it. The floor pays for the first
// burst of 429s while a host's rate is found (every attempt under way
// answers before the host slows: up to the 8 connections to it, twice over
// for a second burst); the share pays for the 429s each time the rate
// grows back past the host's limit. 200 requests to a host that lets 20 a
// second through spend 1 to 8 of their 66. A host that answers 503 to
// everything spends no more than that, and no other host's.
inline constexpr std::size_t HOST_RETRY_FLOOR = 16;
inline constexpr std::size_t REQUESTS_PER_RETRY = 4;
// ... and the run: the same share of all its requests, and a floor that
// many hosts failing at once share, so that a run whose own network is gone
// ends soon rather than retrying every request.
inline constexpr std::size_t RUN_RETRY_FLOOR = 100;

// Failed hosts whose records are kept once they have nothing queued; beyond
// this many, a further one's record goes when its queue empties (its
// down-ness and learned rate forgotten, its failures counted among the
// others in the summary), so that a run over millions of failing hosts
// keeps its memory bounded: a record is about 200 bytes.
inline constexpr std::size_t MAX_IDLE_FAILED_HOSTS = 10'000;

using RequestId = std::uint64_t;

struct ScheduleLimits {
  long connections_per_key;                  // to one scheme, host and port
  long connections;                          // in all
  std::optional<double> host_rate;           // --host-rate: the most requests a second to each host
  int retries;                               // --retries: of each request
  ScheduleClock::duration bound;             // each request ends within this of being queued
  ScheduleClock::duration attempt_deadline;  // the longest one attempt takes
};

// A request given up. `kind` is its last attempt's, host_down when its host
// is down, and timeout for a request never tried before its bound came.
struct Ended {
  RequestId id;
  FailureKind kind;
  GiveUpReason reason;
  int attempts;
  std::optional<std::chrono::seconds> asked_wait;  // the server's last Retry-After
};

// What to do now.
struct Turn {
  std::vector<RequestId> send;  // each counted as sent at the time given
  std::vector<Ended> ended;
  // When to ask again if nothing ends before; none when only an attempt's
  // end can let another start.
  std::optional<ScheduleClock::time_point> wake;
};

using AttemptDecision = std::variant<RetryAt, Ended>;

// A host's failures, for the run's summary.
struct HostSummary {
  std::string host;
  std::array<std::size_t, FAILURE_KINDS> failures{};  // attempts failed, and requests given up as host_down, by kind
  ScheduleClock::duration waited{};                   // requests waited for this host, from queued or failed to sent
};

// The hosts with the most failures, and how many others failed.
struct FailingHosts {
  std::vector<HostSummary> most;  // most first
  std::size_t others = 0;
};

// Single-threaded. Every call passes the time now, never earlier than the
// last call's.
class HostSchedule {
 public:
  // `random` gives numbers in [0, 1) for the retries' waits.
  HostSchedule(ScheduleLimits limits, std::function<double()> random);

  // Queues request `id` for `host` through `connection_key`.
  // REQUIRES: `id` is no request queued or under way.
  void enqueue(RequestId id, std::string host, std::string connection_key, ScheduleClock::time_point now);

  // The requests to send now, the first queued first (a retry comes before
  // a request queued after it, being nearer its bound, and holding back the
  // output of those after it), each counted as sent (its attempt's deadline
  // runs from now); those given up while
  // waiting (host down, or a bound that no attempt sent now could keep); and
  // when to look again. Ask after every enqueue and report, and at the wake
  // time.
  Turn poll(ScheduleClock::time_point now);

  // The attempt of `id` sent last ended with a response that was used;
  // `http2` says its connection is shared by the host's requests.
  // REQUIRES: `id` was sent and has not ended.
  void succeeded(RequestId id, bool http2, ScheduleClock::time_point now);

  // The attempt of `id` sent last was answered with a redirect to `host`
  // through `connection_key`, a success for the host that answered (`http2`
  // as for succeeded()): the
  // request is queued there, keeping its place in line, and its next send
  // is a hop, not another attempt. REQUIRES: `id` was sent and has not
  // ended.
  void redirected(RequestId id, std::string host, std::string connection_key, bool http2,
                  ScheduleClock::time_point now);

  // Whether request `id`'s connection key answered over HTTP/2, so that
  // its requests share one connection. REQUIRES: `id` is queued or under way.
  bool multiplexed(RequestId id) const;

  // The attempt of `id` sent last failed as `failure`; `header_arrived`
  // says whether the response header had come. Returns when the request is
  // to be sent again (poll sends it then), or that it is given up.
  // REQUIRES: `id` was sent and has not ended.
  AttemptDecision failed(RequestId id, const FailedAttempt& failure, bool header_arrived,
                         ScheduleClock::time_point now);

  // The `count` hosts with the most failures so far, most first (hosts with
  // none are left out), and how many more failed.
  FailingHosts failing_hosts(std::size_t count) const;

 private:
  struct Request {
    std::string host;
    std::string connection_key;
    ScheduleClock::time_point queued_at;
    ScheduleClock::time_point waiting_since;  // queued, or its last attempt failed
    std::uint64_t order;                      // of queueing, in the run
    int attempts = 0;
    bool hop = false;  // its next send follows a redirect
    std::optional<FailedAttempt> last_failure = std::nullopt;
    ScheduleClock::time_point sent_at{};  // its last attempt's
  };
  struct Connections {
    long under_way = 0;
    bool answered = false;
    bool http2 = false;
  };
  // A host's state while it has requests.
  struct LiveHost {
    std::map<std::string, Connections> keys;
    std::size_t requests = 0;                         // queued or under way
    int connection_failures = 0;                      // in a row
    std::deque<ScheduleClock::time_point> successes;  // within RATE_WINDOW
    std::optional<ScheduleClock::time_point> first_sent;
  };
  // What a host keeps for the whole run once it has failed: its down-ness,
  // its learned rate, its budget and its summary. A host answers 429 again
  // and a dead host stays dead if forgotten as soon as its queue is empty,
  // which in a batch happens whenever its URLs are a while apart; a few
  // numbers per failing host cost little.
  struct HostRecord {
    std::array<std::size_t, FAILURE_KINDS> failures{};
    ScheduleClock::duration waited{};
    bool down = false;
    std::optional<double> rate;  // learned, requests a second
    ScheduleClock::time_point rate_learned_at{};
    bool rate_tested = false;  // a request sent at the learned rate was refused
    int successes_since_rate = 0;
    ScheduleClock::time_point paused_until{};
    ScheduleClock::time_point next_send{};
    std::size_t requests = 0;  // queued in the run
    std::size_t retries = 0;   // spent in the run
  };
  std::optional<double> rate_of(const HostRecord& record) const;
  bool may_connect(const Connections& connections) const;
  std::optional<GiveUpReason> refuses_retry(const HostRecord& record) const;
  template <typename Change>
  void change(Connections& connections, Change change);
  void send(Request& request, ScheduleClock::time_point now);
  void answered(const Request& request, bool http2, ScheduleClock::time_point now);
  void note_success(LiveHost& live, HostRecord& record, ScheduleClock::time_point now);
  void join_host(const std::string& host);
  void leave_host(const std::string& host);
  void slow_down(LiveHost& live, HostRecord& record, const Request& refused, ScheduleClock::duration wait,
                 ScheduleClock::time_point now);
  Ended give_up(RequestId id, GiveUpReason reason);
  void forget(RequestId id);

  const ScheduleLimits limits_;
  const std::function<double()> random_;
  std::map<RequestId, Request> requests_;                         // queued or under way
  std::map<std::uint64_t, RequestId> ready_;                      // may be sent once their hosts allow, by order
  std::multimap<ScheduleClock::time_point, RequestId> retrying_;  // ready when their waits end
  std::uint64_t queued_ = 0;
  std::map<std::string, LiveHost> live_;
  std::map<std::string, HostRecord> records_;  // of the live hosts, and of every host that failed
  long connections_ = 0;
  std::size_t idle_failed_ = 0;     // records of failed hosts with nothing queued
  std::size_t dropped_failed_ = 0;  // failed hosts whose records went
  std::size_t run_requests_ = 0;
  std::size_t run_retries_ = 0;
};

}  // namespace daxl::cli
