#include "daxl/cli/http_client.hpp"


#include <filesystem>
#include <memory>
#include <new>
#include <string_view>

#include "daxl/cli/curl_library.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/text.hpp"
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
  std::optional<Clock::time_point> last_data;  // set once the connection stands
  bool idle_timed_out = false;
  bool header_too_large = false;
  bool body_too_large = false;
  std::size_t header_bytes = 0;  // of every response to the request so far
  bool header_complete = false;  // the blank line after the last response's header came
  std::string status_line;
  std::string body;
};

std::string describe(std::chrono::seconds duration) {
  const auto count = duration.count();
  return std::to_string(count) + (count == 1 ? " second" : " seconds");
}

// libcurl gives the status code but not the reason phrase, so it is taken
// from the last status line seen: "HTTP/1.1 404 Not Found".
std::string reason_phrase(std::string_view status_line) {
  while (!status_line.empty() && (status_line.back() == '\n' || status_line.back() == '\r')) {
    status_line.remove_suffix(1);
  }
  const auto code = status_line.find(' ');
  const auto reason = code == std::string_view::npos ? code : status_line.find(' ', code + 1);
  return std::string(reason == std::string_view::npos ? "" : status_line.substr(reason + 1));
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.last_data = Clock::now();
  const std::string_view line(data, size * count);
  if (line.size() > MAX_HEADER_BYTES - transfer.header_bytes) {
    transfer.header_too_large = true;
    return 0;  // taking less than offered ends the transfer
  }
  transfer.header_bytes += line.size();
  if (line.starts_with("HTTP/")) {
    transfer.status_line = line;
    transfer.header_complete = false;
  } else if (line == "\r\n" || line == "\n") {
    transfer.header_complete = true;
  }
  return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.last_data = Clock::now();
  const std::size_t bytes = size * count;
  if (bytes > MAX_BODY_BYTES - transfer.body.size()) {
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
  if (code != CURLE_OK) throw SystemFailure(std::string("cannot set up the HTTP client: ") + curl.easy_strerror(code));
}

void configure(CURL* easy, const std::string& url, const HttpSettings& settings, const curl_slist* headers,
               Transfer& transfer, char* error) {
  static const std::string user_agent = std::string("daxl/") + VERSION;
  set(easy, CURLOPT_URL, url.c_str());
  set(easy, CURLOPT_PROTOCOLS_STR, WEB_PROTOCOLS);
  set(easy, CURLOPT_REDIR_PROTOCOLS_STR, WEB_PROTOCOLS);
  set(easy, CURLOPT_FOLLOWLOCATION, 0L);
  set(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  set(easy, CURLOPT_USERAGENT, user_agent.c_str());
  set(easy, CURLOPT_HTTPHEADER, headers);
  set(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(easy, CURLOPT_NOSIGNAL, 1L);
  set(easy, CURLOPT_ERRORBUFFER, error);

  // The given roots and nothing else, neither a compiled-in CA directory nor
  // the system's store; for the server and for an HTTPS proxy alike.
  std::error_code unknown;  // a path that cannot be examined is tried as a file
  const bool directory = std::filesystem::is_directory(settings.trusted_roots, unknown);
  const char* const roots = settings.trusted_roots.c_str();
  const char* const none = nullptr;
  set(easy, CURLOPT_CAINFO, directory ? none : roots);
  set(easy, CURLOPT_CAPATH, directory ? roots : none);
  set(easy, CURLOPT_PROXY_CAINFO, directory ? none : roots);
  set(easy, CURLOPT_PROXY_CAPATH, directory ? roots : none);
  set(easy, CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2});
  set(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  set(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  set(easy, CURLOPT_PROXY_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2});
  set(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  set(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);

  set(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(settings.connect_timeout).count()));
  set(easy, CURLOPT_PREREQFUNCTION, on_connected);
  set(easy, CURLOPT_PREREQDATA, &transfer);
  set(easy, CURLOPT_HEADERFUNCTION, on_header);
  set(easy, CURLOPT_HEADERDATA, &transfer);
  set(easy, CURLOPT_WRITEFUNCTION, on_body);
  set(easy, CURLOPT_WRITEDATA, &transfer);
}

[[noreturn]] void fail(CURLcode code, const Transfer& transfer, const char* error, const std::string& url,
                       const HttpSettings& settings) {
  const CurlLibrary& curl = curl_library();
  if (transfer.idle_timed_out) {
    throw SystemFailure("timed out: no data for " + describe(settings.idle_timeout) + " from " + url);
  }
  if (transfer.header_too_large) {
    throw SystemFailure("response header from " + url + " is larger than " + std::to_string(MAX_HEADER_BYTES / 1024) +
                        " KiB");
  }
  if (transfer.body_too_large) {
    throw SystemFailure("response body from " + url + " is larger than " +
                        std::to_string(MAX_BODY_BYTES / (1024 * 1024)) + " MiB");
  }
  const std::string detail = *error ? error : curl.easy_strerror(code);
  switch (code) {
    case CURLE_URL_MALFORMAT:
      throw ValueFailure("unusable URL \"" + url + "\": " + detail);
    case CURLE_OPERATION_TIMEDOUT:  // no overall limit is set, so this is the connection's
      throw SystemFailure("timed out: no connection within " + describe(settings.connect_timeout) + " to " + url);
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

// Parsed ahead of the transfer because the transfer's own failure only says
// "URL using bad/illegal format" where this names the fault.
void check_url(const std::string& url) {
  const CurlLibrary& curl = curl_library();
  const CURLUcode code = curl.url_set(new_url().get(), CURLUPART_URL, url.c_str(), 0);
  if (code != CURLUE_OK) throw ValueFailure("unusable URL \"" + url + "\": " + curl.url_strerror(code));
}

// The Location header's target, resolved and encoded as libcurl does for the
// redirects it follows itself.
std::optional<std::string> redirect_target(CURL* easy, const std::string& url) {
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
    throw SystemFailure("unusable redirect target \"" + std::string(location->value) + "\" from " + url);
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
  if (code != CURLM_OK) throw SystemFailure(std::string("HTTP client failed: ") + curl.multi_strerror(code));
}

// Runs the transfer as curl.easy_perform would, waking when a wait for data
// reaches its bound: libcurl's own low-speed limit averages over a period, and
// its progress calls, a second apart, would let a wait overrun by that second.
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
    Clock::duration wait = transfer.idle_timeout;
    if (transfer.last_data) {
      wait = *transfer.last_data + transfer.idle_timeout - Clock::now();
      if (wait <= Clock::duration::zero()) {
        transfer.idle_timed_out = true;
        return CURLE_OPERATION_TIMEDOUT;
      }
    }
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

HttpResponse http_get(const std::string& url, const HttpSettings& settings) {
  const CurlLibrary& curl = curl_library();
  check_url(url);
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
  char error[CURL_ERROR_SIZE] = "";
  configure(easy.get(), url, settings, headers.get(), transfer, error);
  const CURLcode code = perform(easy.get(), transfer);
  if (code != CURLE_OK) fail(code, transfer, error, url, settings);
  // libcurl takes a connection closed inside the header for a complete response.
  if (!transfer.header_complete) throw SystemFailure("cannot fetch " + url + ": the response ended inside its header");

  HttpResponse response;
  curl.easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
  response.reason = reason_phrase(transfer.status_line);
  if (response.status / 100 == 3) response.location = redirect_target(easy.get(), url);
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace daxl::cli
