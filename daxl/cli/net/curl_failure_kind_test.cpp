/*
 * Checks failure_kind_of against every code in its table, and against codes outside it, which fall
 * back to FailureKind::request.
 */
#include "daxl/cli/net/curl_failure_kind.hpp"

#include <gtest/gtest.h>

namespace daxl::cli {
namespace {

TEST(FailureKindOfCurlCode, NamesEachCodeThatTheNetworkGives) {
  // CURLE_SSL_CACERT has no entry of its own in the table. It maps to certificate only because it
  // shares its value with CURLE_PEER_FAILED_VERIFICATION, so this case guards that aliasing.
  const std::pair<CURLcode, FailureKind> cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, FailureKind::resolve},
      {CURLE_COULDNT_RESOLVE_PROXY, FailureKind::resolve},
      {CURLE_COULDNT_CONNECT, FailureKind::connect},
      {CURLE_OPERATION_TIMEDOUT, FailureKind::timeout},
      {CURLE_SSL_CONNECT_ERROR, FailureKind::tls},
      {CURLE_PEER_FAILED_VERIFICATION, FailureKind::certificate},
      {CURLE_SSL_CACERT, FailureKind::certificate},
      {CURLE_SSL_ISSUER_ERROR, FailureKind::certificate},
      {CURLE_SEND_ERROR, FailureKind::reset},
      {CURLE_RECV_ERROR, FailureKind::reset},
      {CURLE_GOT_NOTHING, FailureKind::reset},
      {CURLE_PARTIAL_FILE, FailureKind::reset},
      {CURLE_HTTP2, FailureKind::reset},
      {CURLE_HTTP2_STREAM, FailureKind::reset},
      {CURLE_WEIRD_SERVER_REPLY, FailureKind::http},
      {CURLE_UNSUPPORTED_PROTOCOL, FailureKind::redirect},
      {CURLE_TOO_MANY_REDIRECTS, FailureKind::redirect},
      {CURLE_FILESIZE_EXCEEDED, FailureKind::too_large},
      {CURLE_WRITE_ERROR, FailureKind::too_large},
      {CURLE_URL_MALFORMAT, FailureKind::request},
      // Outside the table: never retried.
      {CURLE_OUT_OF_MEMORY, FailureKind::request},
      {CURLE_BAD_CONTENT_ENCODING, FailureKind::request},
  };
  // Streaming the code prints its numeric value, which names the failing case.
  for (const auto& [code, kind] : cases) EXPECT_EQ(failure_kind_of(code), kind) << code;
}

}  // namespace
}  // namespace daxl::cli
