#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "daxl/core/message.hpp"

namespace daxl {

// The scheme of a URL as written: the text before its first ":" when that is
// an ASCII letter followed by ASCII letters, digits, "+", "-" and "."; no
// value when the URL has no scheme.
std::optional<std::string_view> url_scheme(std::string_view url);

// The URL as it may be shown: the whole user information of its authority
// (everything before the authority's last "@") replaced by "***". The
// authority follows the scheme's ":" and its slashes, or starts the text when
// no slash follows a scheme (libcurl takes one to three slashes, and a text
// that is not quite a URL is shown too); it ends at the first "/", "?" or "#".
std::string redact_userinfo(std::string_view url);

// A URL as failures and reasons name it: without its user information, as a
// piece of outside text.
Message quoted_url(std::string_view url);

// The normal form of a canonical location, so that scheme, host letter case,
// a leading "www.", trailing slashes and user information do not matter:
// host (in its brackets when it is an IPv6 or IP-future literal), then
// ":port", then path, query and fragment. Throws ValueFailure when
// the port or a bracketed host cannot be read, or when NFKC normalisation
// would put "/", "?", "#", "@" or ":" into a non-ASCII authority;
// SystemFailure naming ICU's error when ICU cannot apply NFKC.
std::string normalize_canonical(std::string_view value);

}  // namespace daxl
