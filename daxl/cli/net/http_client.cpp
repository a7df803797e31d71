#include "daxl/cli/net/http_client.hpp"

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "daxl/cli/net/curl_library.hpp"
#include "daxl/cli/net/http_header.hpp"
#include "daxl/cli/net/tls_floor.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/file.hpp"
#include "daxl/core/quantity_text.hpp"
#include "daxl/core/record.hpp"
#include "daxl/core/text.hpp"
#include "daxl/version.hpp"

namespace daxl::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Besides Host and User-Agent the request carries only these; "Accept:"
// removes the header libcurl would add. No HTTP/1 connection is used for a
// second request (see on_header), as "Connection: close" tells the server;
// libcurl leaves that header out of HTTP/2 requests, where it is forbidden.
constexpr const char* EXTRA_HEADERS[] = {"Accept:", "Accept-Encoding: identity", "Connection: close"};
constexpr char WEB_PROTOCOLS[] = "http,https";

// How often a wait looks whether wake() was called, when libcurl has no
// wakeup to end the wait at once.
constexpr Clock::duration WAKE_POLLING = std::chrono::milliseconds(50);

std::string describe(std::chrono::seconds duration) {
  const auto count = duration.count();
  return std::to_string(count) + (count == 1 ? " second" : " seconds");
}

using UrlHandle = std::unique_ptr<CURLU, decltype(CurlLibrary::url_cleanup)>;
using EasyHandle = std::unique_ptr<CURL, decltype(CurlLibrary::easy_cleanup)>;
using MultiHandle = std::unique_ptr<CURLM, decltype(CurlLibrary::multi_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(CurlLibrary::slist_free_all)>;

// One request on its way, with the bounds it is held to.
struct Transfer {
  Transfer(std::size_t id, HttpRequest request) : id(id), request(std::move(request)) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  // Taken off the multi handle before the easy handle is cleaned up.
  ~Transfer() {
    if (multi) curl_library().multi_remove_handle(multi, easy.get());
  }

  std::size_t id;
  HttpRequest request;
  Message shown;  // the URL as failures name it, its user information hidden
  UrlHandle url{nullptr, curl_library().url_cleanup};
  EasyHandle easy{nullptr, curl_library().easy_cleanup};
  CURLM* multi = nullptr;  // set once the transfer is on the multi handle
  char error[CURL_ERROR_SIZE] = "";
  std::optional<Clock::time_point> last_data;                  // set once the connection stands
  std::optional<Clock::time_point> ends_by = request.ends_by;  // else set once it is sent
  bool idle_timed_out = false;
  bool deadline_passed = false;
  std::optional<HeaderFault> header_fault;
  bool body_too_large = false;
  ResponseHeader header;
  std::string body;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.last_data = Clock::now();
  const std::string_view line(data, size * count);
  // An HTTP/1 connection is not used again: what the server sent beyond this
  // response, unasked, would pass for the answer to the next request on it,
  // and libcurl cannot tell that such bytes wait. HTTP/2 frames its streams.
  // The price is a handshake for each request to an HTTP/1 server (1,000
  // records from a local nginx: 2.7 s rather than 0.37 s over HTTPS, 0.34 s
  // rather than 0.24 s over plain HTTP); a result that is another request's
  // answer would cost more. libcurl reads the option as the transfer ends.
  if (line.starts_with("HTTP/") && !line.starts_with("HTTP/2"))
    curl_library().easy_setopt(transfer.easy.get(), CURLOPT_FORBID_REUSE, 1L);
  transfer.header_fault = transfer.header.take_line(line);
  return transfer.header_fault ? 0 : line.size();  // taking less than offered ends the transfer
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.last_data = Clock::now();
  const std::size_t bytes = size * count;
  if (bytes > MAX_RECORD_BYTES - transfer.body.size()) {
    transfer.body_too_large = true;
    return 0;  // taking less than offered ends the transfer
  }
  transfer.body.append(data, bytes);
  return bytes;
}

// Called just before the request is sent, on a connection new or shared.
int on_connected(void* user, char*, char*, int, int) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.last_data = Clock::now();
  if (!transfer.ends_by) transfer.ends_by = *transfer.last_data + transfer.request.deadline;
  return CURL_PREREQFUNC_OK;
}

template <typename Value>
void set(CURL* easy, CURLoption option, Value value) {
  const CurlLibrary& curl = curl_library();
  const CURLcode code = curl.easy_setopt(easy, option, value);
  if (code != CURLE_OK) throw SystemFailure("cannot set up the HTTP client: " + own(curl.easy_strerror(code)));
}

// The given roots and nothing else, neither a compiled-in CA directory nor
// the system's store; for the server and for an HTTPS proxy alike.
void set_trusted_roots(CURL* easy, const TrustedRoots& roots) {
  const char* const none = nullptr;
  if (const auto* certificates = std::get_if<PemCertificates>(&roots)) {
    // Not copied: the client, which holds the roots, outlives its transfers.
    curl_blob blob{const_cast<char*>(certificates->text.data()), certificates->text.size(), CURL_BLOB_NOCOPY};
    set(easy, CURLOPT_CAINFO_BLOB, &blob);
    set(easy, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    for (const CURLoption option : {CURLOPT_CAINFO, CURLOPT_CAPATH, CURLOPT_PROXY_CAINFO, CURLOPT_PROXY_CAPATH})
      set(easy, option, none);
    return;
  }
  const std::string& path = std::get<RootsLocation>(roots).path;
  std::error_code unknown;  // a path that cannot be examined is tried as a file
  const bool directory = std::filesystem::is_directory(path, unknown);
  set(easy, CURLOPT_CAINFO, directory ? none : path.c_str());
  set(easy, CURLOPT_CAPATH, directory ? path.c_str() : none);
  set(easy, CURLOPT_PROXY_CAINFO, directory ? none : path.c_str());
  set(easy, CURLOPT_PROXY_CAPATH, directory ? path.c_str() : none);
}

bool over_tls(std::string_view url) {
  const std::optional<std::string_view> scheme = url_scheme(url);
  return scheme && to_lower(*scheme) == "https";
}

void configure(Transfer& transfer, const TrustedRoots& roots, std::chrono::seconds connect_timeout,
               const curl_slist* headers, bool shared) {
  static const std::string user_agent = std::string("daxl/") + VERSION;
  CURL* const easy = transfer.easy.get();
  set(easy, CURLOPT_CURLU, transfer.url.get());
  set(easy, CURLOPT_PROTOCOLS_STR, WEB_PROTOCOLS);
  set(easy, CURLOPT_REDIR_PROTOCOLS_STR, WEB_PROTOCOLS);
  set(easy, CURLOPT_FOLLOWLOCATION, 0L);
  set(easy, CURLOPT_USERAGENT, user_agent.c_str());
  set(easy, CURLOPT_HTTPHEADER, headers);
  if (shared && over_tls(transfer.request.url)) {
    // HTTP/2 where TLS offers it; a request waits for a connection it can
    // share rather than opening one more.
    set(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_2TLS});
    set(easy, CURLOPT_PIPEWAIT, 1L);
  } else if (shared) {
    // Plain HTTP/1.1 never multiplexes: waiting to share would only queue
    // the request behind a slow one.
    set(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  } else {
    // A connection of its own for each request, as "Connection: close" tells
    // the server, even when the server keeps it open.
    set(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
    set(easy, CURLOPT_FORBID_REUSE, 1L);
  }
  set(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(easy, CURLOPT_NOSIGNAL, 1L);
  set(easy, CURLOPT_ERRORBUFFER, transfer.error);

  set_trusted_roots(easy, roots);
  set(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  set(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  set(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  set(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  // The lowest TLS version is left to the system's configuration, which the
  // floor raises to TLS 1.2 when it allows less: setting one here would lower
  // a stricter configuration. Called for the server's and an HTTPS proxy's
  // TLS alike.
  const TlsFloor& floor = tls_floor();
  set(easy, CURLOPT_SSL_CTX_FUNCTION, floor.callback);
  set(easy, CURLOPT_SSL_CTX_DATA, floor.data);

  set(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(connect_timeout).count()));
  set(easy, CURLOPT_PREREQFUNCTION, on_connected);
  set(easy, CURLOPT_PREREQDATA, &transfer);
  set(easy, CURLOPT_HEADERFUNCTION, on_header);
  set(easy, CURLOPT_HEADERDATA, &transfer);
  set(easy, CURLOPT_WRITEFUNCTION, on_body);
  set(easy, CURLOPT_WRITEDATA, &transfer);
  // Fails at once on a Content-Length above the bound; on_body holds the
  // bound for a body without one.
  set(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{MAX_RECORD_BYTES});
}

// Certificate verification results, as libcurl reports OpenSSL's, that mean
// that no trusted authority issued the chain.
constexpr std::array<long, 6> UNTRUSTED_ISSUER = {
    X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT,       X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT,
    X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN,       X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
    X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, X509_V_ERR_CERT_UNTRUSTED,
};
// ... that the certificate is outside its validity period ...
constexpr std::array<long, 2> OUT_OF_DATE = {X509_V_ERR_CERT_NOT_YET_VALID, X509_V_ERR_CERT_HAS_EXPIRED};
// ... and that it names another host (libcurl checks the name itself and
// then reports no such result, only its message).
constexpr std::array<long, 2> OTHER_HOST = {X509_V_ERR_HOSTNAME_MISMATCH, X509_V_ERR_IP_ADDRESS_MISMATCH};

bool is_one_of(long result, std::span<const long> results) {
  return std::find(results.begin(), results.end(), result) != results.end();
}

// A few words on what to do after TLS refused the server's (or the proxy's)
// certificate: whom daxl trusts, and --cacert, for an unknown issuer; the
// clock for a certificate out of date; the name for a certificate for
// another host.
Message certificate_hint(const Transfer& transfer, bool own_roots) {
  const CurlLibrary& curl = curl_library();
  long server = 0, proxy = 0;
  curl.easy_getinfo(transfer.easy.get(), CURLINFO_SSL_VERIFYRESULT, &server);
  curl.easy_getinfo(transfer.easy.get(), CURLINFO_PROXY_SSL_VERIFYRESULT, &proxy);
  const long result = server ? server : proxy;
  if (is_one_of(result, UNTRUSTED_ISSUER)) {
    return own_roots ? own(" (daxl trusts only its own root certificates; --cacert FILE trusts another authority, "
                           "such as a private one, instead)")
                     : own(" (daxl trusts only the certificates of the --cacert file here)");
  }
  if (is_one_of(result, OUT_OF_DATE)) return " (the certificate is out of date, or this machine's clock is wrong)";
  if (is_one_of(result, OTHER_HOST) || std::string_view(transfer.error).find("host name") != std::string_view::npos)
    return " (the certificate is for another host name)";
  return {};
}

// Why the transfer ended with `code`, as its outcome tells it.
CaughtFailure transfer_failure(CURLcode code, const Transfer& transfer, std::chrono::seconds connect_timeout,
                               bool own_roots) {
  const CurlLibrary& curl = curl_library();
  const Message& url = transfer.shown;
  if (transfer.deadline_passed) {
    return SystemFailure("timed out: the fetch, redirects included, did not end within " +
                         own(describe(transfer.request.deadline)) + " (at " + url + ")");
  }
  if (transfer.idle_timed_out) {
    return SystemFailure("timed out: no data for " + own(describe(transfer.request.idle_timeout)) + " from " + url);
  }
  if (transfer.header_fault == HeaderFault::too_large) {
    return SystemFailure("response header from " + url + " is larger than " +
                         own(std::to_string(MAX_HEADER_BYTES / 1024)) + " KiB");
  }
  if (transfer.header_fault == HeaderFault::conflicting_lengths) {
    return SystemFailure("response from " + url + " has conflicting Content-Length values");
  }
  if (transfer.body_too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return SystemFailure("response body from " + url + " is larger than " + own(exact_size_text(MAX_RECORD_BYTES)) +
                         ", the most a record may have");
  }
  // libcurl's own account may quote the server (a certificate's names).
  const Message detail = *transfer.error ? quote(transfer.error) : own(curl.easy_strerror(code));
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return ValueFailure("unusable URL \"" + url + "\": " + detail);
    case CURLE_OPERATION_TIMEDOUT:  // the waits and the deadline are kept by wait(), so this is the connection's
      return SystemFailure("timed out: no connection within " + own(describe(connect_timeout)) + " to " + url);
    case CURLE_PEER_FAILED_VERIFICATION:
      return SystemFailure("cannot fetch " + url + ": " + detail + certificate_hint(transfer, own_roots));
    default:
      return SystemFailure("cannot fetch " + url + ": " + detail);
  }
}

UrlHandle new_url() {
  const CurlLibrary& curl = curl_library();
  UrlHandle url(curl.url(), curl.url_cleanup);
  if (!url) throw std::bad_alloc();
  return url;
}

// The URL to request, without its user information, so that libcurl can
// neither send it (as Authorization) nor quote it in a message. Parsed ahead
// of the transfer also because the transfer's own failure only says "URL
// using bad/illegal format" where this names the fault.
UrlHandle request_url(const std::string& url, const Message& shown) {
  const CurlLibrary& curl = curl_library();
  UrlHandle parsed = new_url();
  CURLUcode code = curl.url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
    if (code == CURLUE_OK) code = curl.url_set(parsed.get(), part, nullptr, 0);
  }
  if (code != CURLUE_OK) throw ValueFailure("unusable URL \"" + shown + "\": " + own(curl.url_strerror(code)));
  return parsed;
}

// The Location header's target, resolved and encoded as libcurl does for the
// redirects it follows itself. `url` is the URL requested, `shown` the same
// as a message may show it.
std::optional<std::string> redirect_target(CURL* easy, const std::string& url, const Message& shown) {
  const CurlLibrary& curl = curl_library();
  curl_header* location = nullptr;
  if (curl.easy_header(easy, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK || !*location->value) {
    return std::nullopt;
  }
  const UrlHandle target = new_url();
  char* resolved = nullptr;
  if (curl.url_set(target.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl.url_set(target.get(), CURLUPART_URL, location->value,
                   CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl.url_get(target.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) {
    throw SystemFailure("unusable redirect target \"" + quoted_url(location->value) + "\" from " + shown);
  }
  const std::unique_ptr<char, decltype(CurlLibrary::free)> owned(resolved, curl.free);
  return std::string(resolved);
}

// The response of a transfer that libcurl ended without an error.
HttpResponse response_of(Transfer& transfer) {
  const CurlLibrary& curl = curl_library();
  // libcurl takes a connection closed inside the header for a complete response.
  if (!transfer.header.complete())
    throw SystemFailure("cannot fetch " + transfer.shown + ": the response ended inside its header");
  HttpResponse response;
  curl.easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
  response.reason = transfer.header.reason();
  if (response.status / 100 == 3)
    response.location = redirect_target(transfer.easy.get(), transfer.request.url, transfer.shown);
  response.body = std::move(transfer.body);
  response.ends_by = *transfer.ends_by;  // set when it was sent
  return response;
}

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
      ended_.push_back({id, std::move(*failure)});
    } else {
      CURL* const easy = transfer->easy.get();
      transfers_.emplace(easy, std::move(transfer));
    }
    return id;
  }

  std::vector<Completion<HttpResponse>> wait() override {
    while (ended_.empty() && !transfers_.empty() && !woken_.exchange(false)) {
      const CurlLibrary& curl = curl_library();
      int running = 0;
      check(curl.multi_perform(multi_.get(), &running));
      int queued = 0;
      while (const CURLMsg* message = curl.multi_info_read(multi_.get(), &queued)) {
        // Copied: the message does not outlive the transfer's removal.
        if (message->msg == CURLMSG_DONE) end(message->easy_handle, message->data.result);
      }
      if (!ended_.empty()) break;
      const Clock::duration longest_wait = end_overdue(Clock::now());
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
    HeaderList headers(nullptr, curl.slist_free_all);
    for (const char* header : EXTRA_HEADERS) {
      curl_slist* list = curl.slist_append(headers.get(), header);
      if (!list) throw std::bad_alloc();
      if (!headers) headers.reset(list);  // later appends return the same head
    }
    MultiHandle multi(curl.multi_init(), curl.multi_cleanup);
    if (!multi) throw std::bad_alloc();
    // libcurl goes without its wakeup when no descriptor was left for it as
    // the multi handle was made; tried once here, and the wake it leaves
    // only ends the first wait early.
    can_wake_ = curl.multi_wakeup(multi.get()) == CURLM_OK;
    if (sharing_) {
      check(curl.multi_setopt(multi.get(), CURLMOPT_PIPELINING, long{CURLPIPE_MULTIPLEX}));
      check(curl.multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, sharing_->per_host));
      check(curl.multi_setopt(multi.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, sharing_->total));
      check(curl.multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, sharing_->total));
    }
    headers_ = std::move(headers);
    multi_ = std::move(multi);
  }

  void attach(Transfer& transfer) {
    const CurlLibrary& curl = curl_library();
    transfer.shown = quoted_url(transfer.request.url);
    transfer.url = request_url(transfer.request.url, transfer.shown);
    transfer.easy.reset(curl.easy_init());
    if (!transfer.easy) throw std::bad_alloc();
    configure(transfer, trusted_roots_, connect_timeout_, headers_.get(), sharing_.has_value());
    check(curl.multi_add_handle(multi_.get(), transfer.easy.get()));
    transfer.multi = multi_.get();
  }

  // Ends the transfer of `easy`, which libcurl ended with `code`.
  void end(CURL* easy, CURLcode code) {
    const auto node = transfers_.extract(easy);
    Transfer& transfer = *node.mapped();
    if (code != CURLE_OK) {
      ended_.push_back({transfer.id, transfer_failure(code, transfer, connect_timeout_, own_roots())});
    } else {
      ended_.push_back({transfer.id, outcome_of<HttpResponse>([&] { return response_of(transfer); })});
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
            {transfer.id, transfer_failure(CURLE_OPERATION_TIMEDOUT, transfer, connect_timeout_, own_roots())});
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
