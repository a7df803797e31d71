#include "daxl/cli/http_client.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <variant>

#include "daxl/cli/curl_library.hpp"
#include "daxl/cli/http_header.hpp"
#include "daxl/cli/tls_floor.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/file.hpp"
#include "daxl/core/record.hpp"
#include "daxl/version.hpp"

namespace daxl::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Besides Host and User-Agent the request carries only these; "Accept:"
// removes the header libcurl would add.
constexpr const char* EXTRA_HEADERS[] = {"Accept:", "Accept-Encoding: identity", "Connection: close"};
constexpr char WEB_PROTOCOLS[] = "http,https";

struct Transfer {
  std::chrono::seconds idle_timeout{};
  Clock::time_point ends_by;
  std::optional<Clock::time_point> last_data;  // set once the connection stands
  bool idle_timed_out = false;
  bool deadline_passed = false;
  std::optional<HeaderFault> header_fault;
  bool body_too_large = false;
  ResponseHeader header;
  std::string body;
};

std::string describe(std::chrono::seconds duration) {
  const auto count = duration.count();
  return std::to_string(count) + (count == 1 ? " second" : " seconds");
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.last_data = Clock::now();
  const std::string_view line(data, size * count);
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

int on_connected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->last_data = Clock::now();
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
    // Not copied: the settings outlive the transfer.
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

void configure(CURL* easy, CURLU* url, const HttpSettings& settings, const curl_slist* headers, Transfer& transfer,
               char* error) {
  static const std::string user_agent = std::string("daxl/") + VERSION;
  set(easy, CURLOPT_CURLU, url);
  set(easy, CURLOPT_PROTOCOLS_STR, WEB_PROTOCOLS);
  set(easy, CURLOPT_REDIR_PROTOCOLS_STR, WEB_PROTOCOLS);
  set(easy, CURLOPT_FOLLOWLOCATION, 0L);
  set(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  set(easy, CURLOPT_USERAGENT, user_agent.c_str());
  set(easy, CURLOPT_HTTPHEADER, headers);
  set(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(easy, CURLOPT_NOSIGNAL, 1L);
  set(easy, CURLOPT_ERRORBUFFER, error);

  set_trusted_roots(easy, settings.trusted_roots);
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

  set(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(settings.connect_timeout).count()));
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

// `url` is the URL as shown, its user information hidden.
[[noreturn]] void fail(CURLcode code, const Transfer& transfer, const char* error, const Message& url,
                       const HttpSettings& settings) {
  const CurlLibrary& curl = curl_library();
  if (transfer.deadline_passed) {
    throw SystemFailure("timed out: the fetch, redirects included, did not end within " +
                        own(describe(settings.deadline)) + " (at " + url + ")");
  }
  if (transfer.idle_timed_out) {
    throw SystemFailure("timed out: no data for " + own(describe(settings.idle_timeout)) + " from " + url);
  }
  if (transfer.header_fault == HeaderFault::too_large) {
    throw SystemFailure("response header from " + url + " is larger than " +
                        own(std::to_string(MAX_HEADER_BYTES / 1024)) + " KiB");
  }
  if (transfer.header_fault == HeaderFault::conflicting_lengths) {
    throw SystemFailure("response from " + url + " has conflicting Content-Length values");
  }
  if (transfer.body_too_large || code == CURLE_FILESIZE_EXCEEDED) {
    throw SystemFailure("response body from " + url + " is larger than " + own(describe_size(MAX_RECORD_BYTES)) +
                        ", the most a record may have");
  }
  // libcurl's own account may quote the server (a certificate's names).
  const Message detail = *error ? quote(error) : own(curl.easy_strerror(code));
  switch (code) {
    case CURLE_URL_MALFORMAT:
      throw ValueFailure("unusable URL \"" + url + "\": " + detail);
    case CURLE_OPERATION_TIMEDOUT:  // the waits and the deadline are kept by perform(), so this is the connection's
      throw SystemFailure("timed out: no connection within " + own(describe(settings.connect_timeout)) + " to " + url);
    default:
      throw SystemFailure("cannot fetch " + url + ": " + detail);
  }
}

using UrlHandle = std::unique_ptr<CURLU, decltype(CurlLibrary::url_cleanup)>;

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

using MultiHandle = std::unique_ptr<CURLM, decltype(CurlLibrary::multi_cleanup)>;

// Takes the transfer off the multi handle before either is cleaned up.
struct Attachment {
  CURLM* multi;
  CURL* easy;
  ~Attachment() { curl_library().multi_remove_handle(multi, easy); }
};

void check(CURLMcode code) {
  const CurlLibrary& curl = curl_library();
  if (code != CURLM_OK) throw SystemFailure("HTTP client failed: " + own(curl.multi_strerror(code)));
}

// Runs the transfer as curl.easy_perform would, waking when a wait for data
// or the deadline reaches its bound: libcurl's own low-speed limit averages
// over a period, and its progress calls, a second apart, would let a wait
// overrun by that second.
CURLcode perform(CURL* easy, Transfer& transfer) {
  const CurlLibrary& curl = curl_library();
  const MultiHandle multi(curl.multi_init(), curl.multi_cleanup);
  if (!multi) throw std::bad_alloc();
  check(curl.multi_add_handle(multi.get(), easy));
  const Attachment attachment{multi.get(), easy};
  for (int running = 1;;) {
    check(curl.multi_perform(multi.get(), &running));
    if (!running) break;
    // Until the connection stands, libcurl's connect timeout wakes it sooner.
    const Clock::time_point now = Clock::now();
    Clock::duration wait = transfer.idle_timeout;
    if (transfer.last_data) {
      wait = *transfer.last_data + transfer.idle_timeout - now;
      if (wait <= Clock::duration::zero()) {
        transfer.idle_timed_out = true;
        return CURLE_OPERATION_TIMEDOUT;
      }
    }
    if (transfer.ends_by <= now) {
      transfer.deadline_passed = true;
      return CURLE_OPERATION_TIMEDOUT;
    }
    wait = std::min(wait, transfer.ends_by - now);
    const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    check(curl.multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait_ms), nullptr));
  }
  int queued = 0;
  const CURLMsg* done = curl.multi_info_read(multi.get(), &queued);
  if (!done || done->msg != CURLMSG_DONE) {
    throw SystemFailure("HTTP client failed: the transfer ended without a result");
  }
  return done->data.result;
}

}  // namespace

HttpResponse http_get(const std::string& url, const HttpSettings& settings, Clock::time_point ends_by) {
  const CurlLibrary& curl = curl_library();
  const Message shown = quoted_url(url);
  const UrlHandle request = request_url(url, shown);
  const std::unique_ptr<CURL, decltype(CurlLibrary::easy_cleanup)> easy(curl.easy_init(), curl.easy_cleanup);
  std::unique_ptr<curl_slist, decltype(CurlLibrary::slist_free_all)> headers(nullptr, curl.slist_free_all);
  for (const char* header : EXTRA_HEADERS) {
    curl_slist* list = curl.slist_append(headers.get(), header);
    if (!list) throw std::bad_alloc();
    if (!headers) headers.reset(list);  // later appends return the same head
  }
  if (!easy) throw std::bad_alloc();

  Transfer transfer;
  transfer.idle_timeout = settings.idle_timeout;
  transfer.ends_by = ends_by;
  char error[CURL_ERROR_SIZE] = "";
  configure(easy.get(), request.get(), settings, headers.get(), transfer, error);
  const CURLcode code = perform(easy.get(), transfer);
  if (code != CURLE_OK) fail(code, transfer, error, shown, settings);
  // libcurl takes a connection closed inside the header for a complete response.
  if (!transfer.header.complete())
    throw SystemFailure("cannot fetch " + shown + ": the response ended inside its header");

  HttpResponse response;
  curl.easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
  response.reason = transfer.header.reason();
  if (response.status / 100 == 3) response.location = redirect_target(easy.get(), url, shown);
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace daxl::cli
