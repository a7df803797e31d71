#include "daxl/cli/net/transfer_failure.hpp"

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "daxl/cli/net/curl_failure_kind.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/file.hpp"
#include "daxl/core/quantity_text.hpp"
#include "daxl/core/record.hpp"

namespace daxl::cli {
namespace {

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

}  // namespace

CaughtFailure transfer_failure(CURLcode code, const Transfer& transfer, std::chrono::seconds connect_timeout,
                               bool own_roots) {
  const CurlLibrary& curl = curl_library();
  const Message& url = transfer.shown;
  const bool header_arrived = transfer.header.started();
  const auto failure = [&](FailureKind kind, Message description) {
    return FetchFailure(std::move(description), {.kind = kind, .header_arrived = header_arrived});
  };
  if (transfer.deadline_passed) {
    return failure(FailureKind::timeout, "timed out: the fetch, redirects included, did not end within " +
                                             own(seconds_text(transfer.request.deadline)) + " (at " + url + ")");
  }
  if (transfer.idle_timed_out) {
    return failure(FailureKind::timeout,
                   "timed out: no data for " + own(seconds_text(transfer.request.idle_timeout)) + " from " + url);
  }
  if (transfer.header_fault == HeaderFault::too_large) {
    return failure(FailureKind::too_large, "response header from " + url + " is larger than " +
                                               own(std::to_string(MAX_HEADER_BYTES / 1024)) + " KiB");
  }
  if (transfer.header_fault == HeaderFault::conflicting_lengths) {
    return failure(FailureKind::http, "response from " + url + " has conflicting Content-Length values");
  }
  if (transfer.body_too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return failure(FailureKind::too_large, "response body from " + url + " is larger than " +
                                               own(exact_size_text(MAX_RECORD_BYTES)) + ", the most a record may have");
  }
  // libcurl's own account may quote the server (a certificate's names).
  const Message detail = *transfer.error ? quote(transfer.error) : own(curl.easy_strerror(code));
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return ValueFailure("unusable URL \"" + url + "\": " + detail);
    case CURLE_OPERATION_TIMEDOUT:  // the waits and the deadline are kept by wait(), so this is the connection's
      return failure(FailureKind::timeout,
                     "timed out: no connection within " + own(seconds_text(connect_timeout)) + " to " + url);
    case CURLE_PEER_FAILED_VERIFICATION:
      return failure(FailureKind::certificate,
                     "cannot fetch " + url + ": " + detail + certificate_hint(transfer, own_roots));
    default:
      return failure(failure_kind_of(code), "cannot fetch " + url + ": " + detail);
  }
}

}  // namespace daxl::cli
