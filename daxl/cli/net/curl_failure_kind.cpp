#include "daxl/cli/net/curl_failure_kind.hpp"

#include <algorithm>
#include <utility>

namespace daxl::cli {
namespace {

// Only the constants of libcurl's header are used here, so this file needs
// no loaded library.
constexpr std::pair<CURLcode, FailureKind> CURL_FAILURE_KINDS[] = {
    {CURLE_COULDNT_RESOLVE_HOST, FailureKind::resolve},
    {CURLE_COULDNT_RESOLVE_PROXY, FailureKind::resolve},
    {CURLE_COULDNT_CONNECT, FailureKind::connect},
    {CURLE_OPERATION_TIMEDOUT, FailureKind::timeout},
    {CURLE_SSL_CONNECT_ERROR, FailureKind::tls},
    // CURLE_SSL_CACERT is another name for the first.
    {CURLE_PEER_FAILED_VERIFICATION, FailureKind::certificate},
    {CURLE_SSL_ISSUER_ERROR, FailureKind::certificate},
    // The connection broke, or closed, before a whole response.
    {CURLE_SEND_ERROR, FailureKind::reset},
    {CURLE_RECV_ERROR, FailureKind::reset},
    {CURLE_GOT_NOTHING, FailureKind::reset},
    {CURLE_PARTIAL_FILE, FailureKind::reset},
    {CURLE_HTTP2, FailureKind::reset},
    {CURLE_HTTP2_STREAM, FailureKind::reset},
    {CURLE_WEIRD_SERVER_REPLY, FailureKind::http},
    // A typed URL's scheme is checked before it is asked for, so libcurl
    // refuses a scheme only on a redirect's target.
    {CURLE_UNSUPPORTED_PROTOCOL, FailureKind::redirect},
    {CURLE_TOO_MANY_REDIRECTS, FailureKind::redirect},
    // daxl's write callback refuses a body only when it is over the bound.
    {CURLE_FILESIZE_EXCEEDED, FailureKind::too_large},
    {CURLE_WRITE_ERROR, FailureKind::too_large},
    {CURLE_URL_MALFORMAT, FailureKind::request},
};

}  // namespace

FailureKind failure_kind_of(CURLcode code) {
  const auto* found = std::ranges::find(CURL_FAILURE_KINDS, code, &std::pair<CURLcode, FailureKind>::first);
  return found == std::end(CURL_FAILURE_KINDS) ? FailureKind::request : found->second;
}

}  // namespace daxl::cli
