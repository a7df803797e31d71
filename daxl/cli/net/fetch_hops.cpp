#include "daxl/cli/net/fetch_hops.hpp"

#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "daxl/core/canonical.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

constexpr std::string_view FETCHED_ASSET_HINT =
    "if it is the asset, give the URL of its record instead and the downloaded asset with --asset";

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The URL's scheme in lower case, or nothing when it has none.
std::optional<std::string> scheme_of(std::string_view url) {
  const auto scheme = url_scheme(url);
  return scheme ? std::optional(to_lower(*scheme)) : std::nullopt;
}

bool is_web_scheme(const std::optional<std::string>& scheme) { return scheme == "http" || scheme == "https"; }

// A redirect refused by the rules.
FetchFailure redirect_failure(Message description) {
  return FetchFailure(std::move(description), {.kind = FailureKind::redirect, .header_arrived = true});
}

// `redirects` counts this one; `redirects_to_target` counts the ones to `to`.
void check_redirect(const std::string& from, const std::string& to, int redirects, int redirects_to_target) {
  if (redirects > MAX_REDIRECTS) {
    throw redirect_failure("too many redirects: more than " + own(std::to_string(MAX_REDIRECTS)) + ", the last from " +
                           quoted_url(from));
  }
  if (redirects_to_target > MAX_REDIRECTS_TO_ONE_ADDRESS) {
    throw redirect_failure("redirect loop: more than " + own(std::to_string(MAX_REDIRECTS_TO_ONE_ADDRESS)) +
                           " redirects to " + quoted_url(to));
  }
  const Message refused = "refused redirect from " + quoted_url(from) + " to " + quoted_url(to);
  const auto scheme = scheme_of(to);
  if (!is_web_scheme(scheme)) throw redirect_failure(refused + ": only http and https URLs are fetched");
  // Nobody would have authenticated the record on the plain hop, yet the
  // canonical check would pass on the https URL that was typed.
  if (scheme_of(from) == "https" && scheme == "http")
    throw redirect_failure(refused + ": it leaves https for plain http");
}

Message status_failure(const HttpResponse& response, const std::string& url) {
  Message status = "HTTP status " + own(std::to_string(response.status));
  if (!response.reason.empty()) status += " " + quote(response.reason);
  if (is_redirect(response.status)) status += " without a Location header";
  return status + " from " + quoted_url(url);
}

}  // namespace

void check_fetched_url(const std::string& url) {
  if (is_web_scheme(scheme_of(url))) return;
  // "host:8443/x" would read as the scheme "host": ask for a whole URL.
  if (url.find("://") == std::string::npos)
    throw ValueFailure("not a URL: \"" + quoted_url(url) + "\"; give the record's URL, beginning with https://");
  // Named as shown: in "alice:s3cret@host/x" the "scheme" is a user name.
  const auto scheme = scheme_of(redact_userinfo(url));
  if (!scheme)
    throw ValueFailure("URL without a scheme: \"" + quoted_url(url) + "\" (only http and https URLs are fetched)");
  throw ValueFailure("unsupported URL scheme \"" + quote(*scheme) + "\" in \"" + quoted_url(url) +
                     "\": only http and https URLs are fetched");
}

std::optional<FetchedRecord> follow(FetchPath& path, HttpResponse response) {
  if (is_redirect(response.status) && response.location) {
    const std::string& target = *response.location;
    check_redirect(path.url, target, ++path.redirects, ++path.redirects_to[target]);
    path.url = target;
    return std::nullopt;
  }
  if (response.status < 200 || response.status > 299)
    throw FetchFailure(status_failure(response, path.url), {.kind = FailureKind::http,
                                                            .http_status = response.status,
                                                            .retry_after = response.retry_after,
                                                            .header_arrived = true});
  // The asset's own URL, given where the record's goes, is the likely cause.
  if (const std::size_t bad = find_invalid_utf8(response.body); bad != std::string::npos)
    throw FetchFailure("response body from " + quoted_url(path.url) + ": invalid UTF-8 at byte " +
                           own(std::to_string(bad)) + "; " + own(FETCHED_ASSET_HINT),
                       {.kind = FailureKind::not_a_record, .http_status = response.status, .header_arrived = true});
  return FetchedRecord{.body = std::move(response.body), .url = path.url};
}

}  // namespace daxl::cli
