#include "daxl/cli/net/transfer_setup.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "daxl/cli/net/tls_floor.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/file.hpp"
#include "daxl/core/record.hpp"
#include "daxl/core/text.hpp"
#include "daxl/version.hpp"

namespace daxl::cli {
namespace {

using Clock = Transfer::Clock;

// Besides Host and User-Agent the request carries only these; "Accept:"
// removes the header libcurl would add. No HTTP/1 connection is used for a
// second request (see on_header), as "Connection: close" tells the server;
// libcurl leaves that header out of HTTP/2 requests, where it is forbidden.
constexpr const char* EXTRA_HEADERS[] = {"Accept:", "Accept-Encoding: identity", "Connection: close"};
constexpr char WEB_PROTOCOLS[] = "http,https";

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

// The given roots and nothing else, neither a compiled-in CA file or
// directory nor the system's store; for the server and for an HTTPS proxy
// alike.
void set_trusted_roots(CURL* easy, const TrustedRoots& roots) {
  const char* const none = nullptr;
  if (const auto* certificates = std::get_if<PemCertificates>(&roots)) {
    // Not copied: the client, which holds the roots, outlives its transfers.
    curl_blob blob{.data = const_cast<char*>(certificates->text.data()),
                   .len = certificates->text.size(),
                   .flags = CURL_BLOB_NOCOPY};
    set(easy, CURLOPT_CAINFO_BLOB, &blob);
    set(easy, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    // A blob overrides the CA file but not the CA directory: both defaults
    // are cleared, or the system's store would be trusted beside the blob.
    for (const CURLoption option : {CURLOPT_CAINFO, CURLOPT_CAPATH, CURLOPT_PROXY_CAINFO, CURLOPT_PROXY_CAPATH})
      set(easy, option, none);
    return;
  }
  const std::string& path = std::get<RootsLocation>(roots).path;
  std::error_code unknown;  // a path that cannot be examined is tried as a file
  const bool directory = std::filesystem::is_directory(path, unknown);
  // A hashed directory is CAPATH, a bundle CAINFO; the other is cleared, as
  // its compiled-in default would add the system's store.
  set(easy, CURLOPT_CAINFO, directory ? none : path.c_str());
  set(easy, CURLOPT_CAPATH, directory ? path.c_str() : none);
  set(easy, CURLOPT_PROXY_CAINFO, directory ? none : path.c_str());
  set(easy, CURLOPT_PROXY_CAPATH, directory ? path.c_str() : none);
}

bool over_tls(std::string_view url) {
  const std::optional<std::string_view> scheme = url_scheme(url);
  return scheme && to_lower(*scheme) == "https";
}

void configure(Transfer& transfer, const TransferOptions& options) {
  static const std::string user_agent = std::string("daxl/") + VERSION;
  CURL* const easy = transfer.easy.get();
  // The URL as request_url parsed it, its user information gone: what is
  // sent is what was checked.
  set(easy, CURLOPT_CURLU, transfer.url.get());
  // Web URLs only, behind check_fetched_url's own check of the scheme: libcurl
  // would speak any protocol it was built with (file, ftp, ...).
  set(easy, CURLOPT_PROTOCOLS_STR, WEB_PROTOCOLS);
  // Counts only where libcurl follows redirects, which it does not here (the
  // next option); set so that turning that on could not open other schemes.
  set(easy, CURLOPT_REDIR_PROTOCOLS_STR, WEB_PROTOCOLS);
  // The fetch follows redirects itself (fetch_hops.hpp): it counts them and their loops,
  // refuses https to plain http, and holds every hop to the fetch's deadline.
  set(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // "daxl/VERSION", so that a server's log can tell daxl's requests apart.
  set(easy, CURLOPT_USERAGENT, user_agent.c_str());
  set(easy, CURLOPT_HTTPHEADER, options.headers);  // EXTRA_HEADERS
  if (options.shared && over_tls(transfer.request.url)) {
    // HTTP/2 where TLS offers it (ALPN), else HTTP/1.1. With PIPEWAIT a
    // request waits to learn whether a connection to its host that is still
    // being set up can multiplex, and shares it rather than opening one more.
    set(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_2TLS});
    set(easy, CURLOPT_PIPEWAIT, transfer.request.wait_to_share ? 1L : 0L);
  } else if (options.shared) {
    // Plain HTTP/1.1 never multiplexes: waiting to share would only queue
    // the request behind a slow one.
    set(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  } else {
    // A connection of its own for each request, as "Connection: close" tells
    // the server (a header HTTP/1.1 has and HTTP/2 forbids), even when the
    // server keeps it open: one request gains nothing from HTTP/2's streams.
    set(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
    set(easy, CURLOPT_FORBID_REUSE, 1L);
  }
  // A proxy's answer to CONNECT is not the server's response: kept from
  // on_header, it neither counts against MAX_HEADER_BYTES nor, being an
  // HTTP/1 status line, forbids reusing an HTTP/2 connection through it.
  set(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // No signals from libcurl, which runs on the batch's fetch thread beside
  // others: unless told, it ignores SIGPIPE process-wide while it works, when
  // a closed standard output must end the program, and, built without a
  // threaded resolver, times name look-ups with SIGALRM. Its sends on Linux
  // raise no SIGPIPE (MSG_NOSIGNAL).
  set(easy, CURLOPT_NOSIGNAL, 1L);
  // libcurl's own account of a failure names more than its code does (the
  // certificate's problem, the host): transfer_failure quotes it.
  set(easy, CURLOPT_ERRORBUFFER, transfer.error);

  set_trusted_roots(easy, *options.trusted_roots);
  // libcurl's defaults, written out as the promise they are: the chain must
  // lead to the roots above (PEER) and name the host of the URL (HOST, 2),
  // for the server and for an HTTPS proxy alike.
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

  // libcurl keeps this bound until the connection stands (TCP and TLS
  // handshakes done); from then on the client keeps the waits itself.
  set(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(options.connect_timeout).count()));
  // on_connected starts the waits, and a first hop's deadline, once the
  // request is sent, not while it waits for a connection.
  set(easy, CURLOPT_PREREQFUNCTION, on_connected);
  set(easy, CURLOPT_PREREQDATA, &transfer);
  // on_header and on_body take the response, each held to its cap, and tell
  // the client that data came.
  set(easy, CURLOPT_HEADERFUNCTION, on_header);
  set(easy, CURLOPT_HEADERDATA, &transfer);
  set(easy, CURLOPT_WRITEFUNCTION, on_body);
  set(easy, CURLOPT_WRITEDATA, &transfer);
  // Fails at once on a Content-Length above the bound; on_body holds the
  // bound for a body without one.
  set(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{MAX_RECORD_BYTES});
}

// The URL to request, without its user information, so that libcurl can
// neither send it (as Authorization) nor quote it in a message. Parsed ahead
// of the transfer also because the transfer's own failure only says "URL
// using bad/illegal format" where this names the fault.
UrlHandle request_url(const std::string& url, const Message& shown) {
  const CurlLibrary& curl = curl_library();
  UrlHandle parsed = new_url_handle();
  CURLUcode code = curl.url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
    if (code == CURLUE_OK) code = curl.url_set(parsed.get(), part, nullptr, 0);
  }
  if (code != CURLUE_OK) throw ValueFailure("unusable URL \"" + shown + "\": " + own(curl.url_strerror(code)));
  return parsed;
}

}  // namespace

HeaderList request_headers() {
  const CurlLibrary& curl = curl_library();
  HeaderList headers(nullptr, curl.slist_free_all);
  for (const char* header : EXTRA_HEADERS) {
    curl_slist* list = curl.slist_append(headers.get(), header);
    if (!list) throw std::bad_alloc();
    if (!headers) headers.reset(list);  // later appends return the same head
  }
  return headers;
}

void set_up_transfer(Transfer& transfer, const TransferOptions& options) {
  const CurlLibrary& curl = curl_library();
  transfer.shown = quoted_url(transfer.request.url);
  transfer.url = request_url(transfer.request.url, transfer.shown);
  transfer.easy.reset(curl.easy_init());
  if (!transfer.easy) throw std::bad_alloc();
  configure(transfer, options);
}

}  // namespace daxl::cli
