#include "daxl/core/canonical.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <charconv>
#include <iterator>

#include "daxl/core/failure.hpp"
#include "daxl/core/icu.hpp"
#include "daxl/core/text.hpp"

namespace daxl {
namespace {

constexpr std::size_t NPOS = std::string_view::npos;

// The largest port; a port text with more significant digits is out of range
// before any arithmetic is done on it.
constexpr unsigned MAX_PORT = 65535;
constexpr std::size_t MAX_PORT_DIGITS = 5;

// What a non-ASCII authority must not gain under NFKC: each would move the
// boundaries of the authority, the user information or the port.
constexpr std::string_view AUTHORITY_DELIMITERS = "/?#@:";

struct UrlParts {
  std::string_view authority;
  std::string_view path;
  std::string_view query;
  std::string_view fragment;
};

struct HostAndPort {
  std::string host;
  std::string_view port;
};

// The URL and the faulty part are shown without their user information,
// which may be a password or a token.
[[noreturn]] void fail(std::string_view problem, std::string_view url, std::string_view text) {
  throw ValueFailure(own(problem) + " in URL '" + quoted_url(url) + "': " + quoted_url(text));
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_unreserved(char c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || std::string_view("-._~").find(c) != NPOS;
}

bool is_sub_delim(char c) { return std::string_view("!$&'()*+,;=").find(c) != NPOS; }

// Tab, CR and LF vanish wherever they stand; control characters and spaces
// also go from the front.
std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (c != '\t' && c != '\r' && c != '\n') out.push_back(c);
  const auto first = std::find_if(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) > 0x20; });
  out.erase(out.begin(), first);
  return out;
}

// Hand-written: no URL library splits exactly this way (they resolve, encode or reject).
UrlParts split_url(std::string_view rest) {
  UrlParts parts;
  if (const auto scheme = url_scheme(rest)) rest.remove_prefix(scheme->size() + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
    parts.authority = rest.substr(0, end);
    rest.remove_prefix(end);
  }
  if (const std::size_t hash = rest.find('#'); hash != NPOS) {
    parts.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (const std::size_t question = rest.find('?'); question != NPOS) {
    parts.query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  parts.path = rest;
  return parts;
}

// A fullwidth solidus or a sign such as U+2100 (which becomes "a/c") would
// change where the authority ends once some consumer applies NFKC to it.
void check_nfkc(std::string_view authority, std::string_view url) {
  if (is_ascii(authority)) return;
  // "/", "?" and "#" already end the authority, and ":" and "@" go here, so a
  // delimiter in the normal form is always one that NFKC put there.
  std::string text;
  std::copy_if(authority.begin(), authority.end(), std::back_inserter(text),
               [](char c) { return c != ':' && c != '@'; });
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  require_icu_success(status, "load NFKC normalisation");
  std::string normal;
  icu::StringByteSink<std::string> sink(&normal);
  nfkc->normalizeUTF8(0, icu::StringPiece(text), sink, nullptr, status);
  require_icu_success(status, "apply NFKC normalisation");
  if (normal.find_first_of(AUTHORITY_DELIMITERS) != NPOS)
    fail("authority that NFKC turns into one with '/', '?', '#', '@' or ':'", url, authority);
}

bool is_ip_future(std::string_view literal) {
  if (literal.size() < 2 || (literal[0] != 'v' && literal[0] != 'V')) return false;
  const std::size_t dot = literal.find('.');
  if (dot == NPOS || dot == 1 || dot + 1 == literal.size()) return false;
  const std::string_view version = literal.substr(1, dot - 1);
  const std::string_view rest = literal.substr(dot + 1);
  return std::all_of(version.begin(), version.end(), is_hex_digit) &&
         std::all_of(rest.begin(), rest.end(), [](char c) { return is_unreserved(c) || is_sub_delim(c) || c == ':'; });
}

// A zone identifier: unreserved characters and percent-escapes, at least one.
bool is_zone_id(std::string_view zone) {
  if (zone.empty()) return false;
  for (std::size_t i = 0; i < zone.size(); ++i) {
    if (is_unreserved(zone[i])) continue;
    if (zone[i] != '%' || i + 2 >= zone.size() || !is_hex_digit(zone[i + 1]) || !is_hex_digit(zone[i + 2]))
      return false;
    i += 2;
  }
  return true;
}

// The host with its brackets, which keep its colons apart from the port's
// ("[::1]:8443" and "[::1:8443]" name different endpoints); lower-cased except
// for an IPv6 zone.
std::string bracketed_host(std::string_view literal, std::string_view url) {
  if (is_ip_future(literal)) return "[" + to_lower(literal) + "]";
  const std::size_t percent = literal.find('%');
  const std::string address(literal.substr(0, percent));
  in6_addr parsed;
  // inet_pton reads a C string, so an embedded NUL would cut the address short.
  const bool valid = address.find('\0') == NPOS && inet_pton(AF_INET6, address.c_str(), &parsed) == 1 &&
                     (percent == NPOS || is_zone_id(literal.substr(percent + 1)));
  if (!valid) fail("invalid bracketed host", url, "[" + std::string(literal) + "]");
  return "[" + to_lower(address) + std::string(literal.substr(std::min(percent, literal.size()))) + "]";
}

bool has_lone_bracket(std::string_view text) { return (text.find('[') == NPOS) != (text.find(']') == NPOS); }

HostAndPort split_authority(std::string_view authority, std::string_view url) {
  if (has_lone_bracket(authority)) fail("unbalanced brackets in the authority", url, authority);
  const std::size_t at = authority.rfind('@');
  const std::string_view host_port = at == NPOS ? authority : authority.substr(at + 1);
  const std::size_t open = host_port.find('[');
  const std::size_t close = open == NPOS ? NPOS : host_port.find(']', open);
  // Brackets that balance only across the user information still leave the host with a lone one.
  if (open == NPOS ? host_port.find(']') != NPOS : close == NPOS)
    fail("unbalanced brackets in the host", url, host_port);
  const std::size_t colon = host_port.find(':', close == NPOS ? 0 : close);
  const std::string_view port = colon == NPOS ? std::string_view{} : host_port.substr(colon + 1);
  if (open == NPOS) return {to_lower(host_port.substr(0, colon)), port};
  return {bracketed_host(host_port.substr(open + 1, close - open - 1), url), port};
}

// ":" and the port's decimal value, or nothing for an empty port text or port 0.
std::string port_text(std::string_view port, std::string_view url) {
  if (!std::all_of(port.begin(), port.end(), is_ascii_digit)) fail("invalid port", url, port);
  const std::string_view significant = port.substr(std::min(port.find_first_not_of('0'), port.size()));
  if (significant.empty()) return {};
  if (significant.size() > MAX_PORT_DIGITS) fail("invalid port", url, port);
  unsigned value = 0;
  std::from_chars(significant.data(), significant.data() + significant.size(), value);
  if (value > MAX_PORT) fail("invalid port", url, port);
  return ":" + std::to_string(value);
}

}  // namespace

std::optional<std::string_view> url_scheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == NPOS || colon == 0 || !is_ascii_letter(url[0])) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  const bool valid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
  });
  return valid ? std::optional(scheme) : std::nullopt;
}

Message quoted_url(std::string_view url) { return quote(redact_userinfo(url)); }

std::string redact_userinfo(std::string_view url) {
  std::size_t start = 0;
  if (const auto scheme = url_scheme(url); scheme && url.substr(scheme->size() + 1).starts_with('/')) {
    start = scheme->size() + 1;
  }
  start = std::min(url.find_first_not_of('/', start), url.size());
  const std::string_view authority = url.substr(start, url.find_first_of("/?#", start) - start);
  const std::size_t at = authority.rfind('@');
  if (at == NPOS) return std::string(url);
  return std::string(url.substr(0, start)) + "***" + std::string(url.substr(start + at));
}

std::string normalize_canonical(std::string_view value) {
  const std::string_view url = trim(value);
  if (url.empty()) return {};
  const std::string text = without_controls(url.find("://") == NPOS ? "https://" + std::string(url) : std::string(url));
  const UrlParts parts = split_url(text);
  check_nfkc(parts.authority, url);
  const HostAndPort host_port = split_authority(parts.authority, url);
  std::string_view host = host_port.host;
  if (host.starts_with("www.")) host.remove_prefix(4);
  std::string result(host);
  result += port_text(host_port.port, url);
  // With an authority the path is empty or begins with "/", so nothing has to
  // go between the port and the path.
  std::string_view path = parts.path;
  while (path.ends_with('/')) path.remove_suffix(1);
  result += path;
  if (!parts.query.empty()) result.append("?").append(parts.query);
  if (!parts.fragment.empty()) result.append("#").append(parts.fragment);
  return result;
}

}  // namespace daxl
