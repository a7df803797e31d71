#include "daxl/cli/net/http_client.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <variant>

#include "daxl/cli/net/curl_library.hpp"
#include "daxl/cli/net/transfer.hpp"
#include "daxl/cli/net/transfer_failure.hpp"
#include "daxl/cli/net/transfer_response.hpp"
#include "daxl/cli/net/transfer_setup.hpp"
#include "daxl/core/failure.hpp"

namespace daxl::cli {
namespace {

using Clock = Transfer::Clock;

// How often a wait looks whether wake() was called, when libcurl has no
// wakeup to end the wait at once: a request given meanwhile starts within a
// blink, and twenty looks a second cost nothing to speak of.
constexpr Clock::duration WAKE_POLLING = std::chrono::milliseconds(50);

void check(CURLMcode code) {
  const CurlLibrary& curl = curl_library();
  if (code != CURLM_OK) throw SystemFailure("HTTP client failed: " + own(curl.multi_strerror(code)));
}

// Runs its transfers on one multi handle, each held to its own bounds: a
// wait for data and the deadline are kept here rather than by libcurl, whose
// low-speed limit averages over a period and whose progress calls, a second
// apart, would let a wait overrun by that second.
class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient(TrustedRoots trusted_roots, std::chrono::seconds connect_timeout,
                 std::optional<ConnectionSharing> sharing)
      : trusted_roots_(std::move(trusted_roots)), connect_timeout_(connect_timeout), sharing_(sharing) {
    set_up(curl_library());
  }

  std::size_t start(HttpRequest request) override {
    const std::size_t id = started_++;
    auto transfer = std::make_unique<Transfer>(id, std::move(request));
    if (auto failure = failure_of([&] { attach(*transfer); })) {
      ended_.push_back({.id = id, .outcome = std::move(*failure)});
    } else {
      CURL* const easy = transfer->easy.get();
      transfers_.emplace(easy, std::move(transfer));
    }
    return id;
  }

  std::vector<Completion<HttpResponse>> wait(std::optional<Clock::time_point> until) override {
    while (ended_.empty() && !transfers_.empty() && !woken_.exchange(false) && !(until && Clock::now() >= *until)) {
      const CurlLibrary& curl = curl_library();
      int running = 0;
      check(curl.multi_perform(multi_.get(), &running));
      int queued = 0;
      while (const CURLMsg* message = curl.multi_info_read(multi_.get(), &queued)) {
        // Copied: the message does not outlive the transfer's removal.
        if (message->msg == CURLMSG_DONE) end(message->easy_handle, message->data.result);
      }
      if (!ended_.empty()) break;
      const Clock::time_point now = Clock::now();
      Clock::duration longest_wait = end_overdue(now);
      if (until) longest_wait = std::min(longest_wait, std::max(*until - now, Clock::duration::zero()));
      if (!ended_.empty()) break;
      const auto wait_ms =
          std::chrono::ceil<std::chrono::milliseconds>(can_wake_ ? longest_wait : std::min(longest_wait, WAKE_POLLING))
              .count();
      check(curl.multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait_ms), nullptr));
    }
    return std::exchange(ended_, {});
  }

  void wake() noexcept override {
    woken_ = true;
    // Fails only where the probe in set_up did.
    if (can_wake_) static_cast<void>(curl_library().multi_wakeup(multi_.get()));
  }

 private:
  // The multi handle and the header lines that every request shares.
  void set_up(const CurlLibrary& curl) {
    HeaderList headers = request_headers();
    MultiHandle multi(curl.multi_init(), curl.multi_cleanup);
    if (!multi) throw std::bad_alloc();
    // libcurl goes without its wakeup when no descriptor was left for it as
    // the multi handle was made; tried once here, and the wake it leaves
    // only ends the first wait early.
    can_wake_ = curl.multi_wakeup(multi.get()) == CURLM_OK;
    if (sharing_) {
      // HTTP/2 requests to one host go as streams on one connection (the
      // default since libcurl 7.62, written out for what PIPEWAIT needs).
      check(curl.multi_setopt(multi.get(), CURLMOPT_PIPELINING, long{CURLPIPE_MULTIPLEX}));
      // The limits of `sharing`; libcurl queues a transfer beyond them until
      // a connection is free (a proxy counts as the one host).
      check(curl.multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, sharing_->per_host));
      check(curl.multi_setopt(multi.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, sharing_->total));
      // Idle connections kept for reuse: no more than may be open, where
      // libcurl would keep four for each transfer added.
      check(curl.multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, sharing_->total));
    }
    headers_ = std::move(headers);
    multi_ = std::move(multi);
  }

  void attach(Transfer& transfer) {
    set_up_transfer(transfer, {.trusted_roots = &trusted_roots_,
                               .connect_timeout = connect_timeout_,
                               .headers = headers_.get(),
                               .shared = sharing_.has_value()});
    check(curl_library().multi_add_handle(multi_.get(), transfer.easy.get()));
    transfer.multi = multi_.get();
  }

  // Ends the transfer of `easy`, which libcurl ended with `code`.
  void end(CURL* easy, CURLcode code) {
    const auto node = transfers_.extract(easy);
    Transfer& transfer = *node.mapped();
    if (code != CURLE_OK) {
      ended_.push_back({.id = transfer.id, .outcome = transfer_failure(code, transfer, connect_timeout_, own_roots())});
    } else {
      ended_.push_back(
          {.id = transfer.id, .outcome = outcome_of<HttpResponse>([&] { return transfer_response(transfer); })});
    }
  }

  // Ends the transfers that waited for data or ran for longer than they may;
  // returns how long the others may wait now. Until a connection stands,
  // libcurl's connect timeout wakes it sooner.
  Clock::duration end_overdue(Clock::time_point now) {
    Clock::duration longest_wait = Clock::duration::max();
    for (auto next = transfers_.begin(); next != transfers_.end();) {
      Transfer& transfer = *next->second;
      Clock::duration wait = transfer.request.idle_timeout;
      if (transfer.last_data) {
        wait = *transfer.last_data + transfer.request.idle_timeout - now;
        transfer.idle_timed_out = wait <= Clock::duration::zero();
      }
      transfer.deadline_passed = !transfer.idle_timed_out && transfer.ends_by && *transfer.ends_by <= now;
      if (transfer.idle_timed_out || transfer.deadline_passed) {
        ended_.push_back(
            {.id = transfer.id,
             .outcome = transfer_failure(CURLE_OPERATION_TIMEDOUT, transfer, connect_timeout_, own_roots())});
        next = transfers_.erase(next);
        continue;
      }
      longest_wait = std::min({longest_wait, wait, transfer.ends_by.value_or(Clock::time_point::max()) - now});
      ++next;
    }
    return longest_wait;
  }

  bool own_roots() const { return std::holds_alternative<RootsLocation>(trusted_roots_); }

  const TrustedRoots trusted_roots_;
  const std::chrono::seconds connect_timeout_;
  const std::optional<ConnectionSharing> sharing_;
  std::atomic<bool> woken_ = false;  // wake() was called since wait() last looked
  bool can_wake_ = false;            // libcurl has its wakeup: else wait() looks for a wake now and then
  // Declared before the transfers, which are taken off them when destroyed.
  MultiHandle multi_{nullptr, nullptr};
  HeaderList headers_{nullptr, nullptr};
  std::map<CURL*, std::unique_ptr<Transfer>> transfers_;  // under way
  std::vector<Completion<HttpResponse>> ended_;           // not yet returned by wait()
  std::size_t started_ = 0;
};

}  // namespace

std::unique_ptr<HttpClient> curl_http_client(TrustedRoots trusted_roots, std::chrono::seconds connect_timeout,
                                             std::optional<ConnectionSharing> sharing) {
  return std::make_unique<CurlHttpClient>(std::move(trusted_roots), connect_timeout, sharing);
}

}  // namespace daxl::cli
