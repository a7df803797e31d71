#include "daxl/core/trust.hpp"

#include <algorithm>
#include <array>

#include "daxl/core/base64.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/signature.hpp"
#include "daxl/core/text.hpp"
#include "daxl/core/utc_time.hpp"

namespace daxl {
namespace {

constexpr std::string_view CHECK_NAME = "key";
// "the pinned key" style text of a raw key, as outside text in quotes.
Message quoted_key(std::string_view raw) { return "\"" + quote(encode_base64(raw)) + "\""; }

Message at_line(const TrustFile& trust, std::size_t line) {
  return "(" + trust.name + " line " + own(std::to_string(line)) + ")";
}

// A chain of servers and proxies may decode a path more than once.
constexpr int MAX_DECODING_ROUNDS = 4;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

// One round of percent-decoding: "%XX", and "%uXXXX" as some servers read it.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 2 < text.size() && hex_digit(text[at + 1]) >= 0 && hex_digit(text[at + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[at + 1]) * 16 + hex_digit(text[at + 2])));
      at += 2;
    } else if (text[at] == '%' && at + 5 < text.size() && (text[at + 1] | 0x20) == 'u' &&
               std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 2,
                           text.begin() + static_cast<std::ptrdiff_t>(at) + 6,
                           [](char c) { return hex_digit(c) >= 0; })) {
      char32_t c = 0;
      for (std::size_t i = 2; i < 6; ++i) c = c * 16 + static_cast<char32_t>(hex_digit(text[at + i]));
      append_code_point(out, c);
      at += 5;
    } else {
      out.push_back(text[at]);
    }
  }
  return out;
}

// The path as the most lenient server would take it: decoded until no escape
// is left, "\\" as "/", the overlong encodings of "." and "/" and the
// characters that NFKC turns into them as those.
std::string lenient_path(std::string_view path) {
  std::string decoded(path);
  for (int round = 0; round < MAX_DECODING_ROUNDS; ++round) {
    std::string next = percent_decoded(decoded);
    if (next == decoded) break;
    decoded = std::move(next);
  }
  static constexpr std::pair<std::string_view, std::string_view> LOOK_ALIKES[] = {
      {"\xC0\xAE", "."},       {"\xC0\xAF", "/"},     {"\xEF\xBC\x8E", "."},
      {"\xEF\xB9\x92", "."},   {"\xE2\x80\xA4", "."}, {"\xE2\x80\xA5", ".."},
      {"\xE2\x80\xA6", "..."}, {"\xEF\xBC\x8F", "/"}, {"\xEF\xBC\xBC", "/"},
      {"\xEF\xB9\xA8", "/"},   {"\\", "/"},
  };
  for (const auto& [look_alike, meant] : LOOK_ALIKES)
    for (std::size_t at; (at = decoded.find(look_alike)) != std::string::npos;)
      decoded.replace(at, look_alike.size(), meant);
  return decoded;
}

// Whether a normal form's path holds a segment that a server may resolve as
// "." or "..": dots alone once its ";" parameters are dropped (as some
// servers drop them), with spaces or NULs around them (as some trim them),
// however the path spells them. "a/../b" lies under "a" as text while the
// request goes to "b".
bool has_dot_segment(std::string_view location) {
  const std::size_t path_end = std::min(location.find_first_of("?#"), location.size());
  const std::size_t path_start = std::min(location.find('/'), path_end);
  const std::string path = lenient_path(location.substr(path_start, path_end - path_start));
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    std::string_view segment = std::string_view(path).substr(start, end - start);
    segment = segment.substr(0, segment.find(';'));
    const bool dots_only = segment.find('.') != std::string_view::npos &&
                           segment.find_first_not_of(std::string_view(". \t\0", 4)) == std::string_view::npos;
    if (dots_only) return true;
    start = end + 1;
  }
  return false;
}

// Whether the authority of a canonical location as written holds a "\\":
// some readers end the host there, so "https://other.example\\@host/" names
// another host to them than to daxl.
bool has_backslash_in_authority(std::string_view canonical) {
  const std::size_t scheme_end = canonical.find("://");
  const std::size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t end = std::min(canonical.find_first_of("/?#", start), canonical.size());
  return canonical.substr(start, end - start).find('\\') != std::string_view::npos;
}

// Whether the record's normal form lies under one of the prefixes': equal to
// one, or going on with "/", "?" or "#" where it ends. Each place where the
// location could end a prefix is looked up, so that an entry of many
// prefixes costs no more than one of few.
bool lies_under(std::string_view location, const TrustEntry& entry) {
  const std::size_t last = std::min(location.size(), entry.longest_prefix);
  for (std::size_t end = 0; end <= last; ++end) {
    if (end < location.size() && std::string_view("/?#").find(location[end]) == std::string_view::npos) continue;
    if (std::binary_search(entry.canonical_prefixes.begin(), entry.canonical_prefixes.end(), location.substr(0, end)))
      return true;
  }
  return false;
}

// Why a trust file refuses a record: a code and the words.
struct Refused {
  TrustRefusal code;
  Message reason;
};

// Why the entry does not trust the record at `now`, or nothing when it does.
std::optional<Refused> entry_refuses(const FieldMap& fields, const TrustFile& trust, const TrustEntry& entry,
                                     std::string_view key, TrustClock::time_point now) {
  const Message where = at_line(trust, entry.line);
  const Message publisher = "\"" + quote(entry.publisher) + "\"";
  if (!std::binary_search(entry.keys.begin(), entry.keys.end(), key))
    return Refused{TrustRefusal::key_not_trusted, "the record's key " + quoted_key(key) +
                                                      " is not among the keys trusted for " + publisher + " " + where};
  if (!entry.canonical_prefixes.empty()) {
    const auto outside = [](Message reason) { return Refused{TrustRefusal::outside_prefix, std::move(reason)}; };
    const auto canonical = present(fields, "canonical");
    if (!canonical)
      return outside("the record has no canonical location, and " + publisher + " is trusted only for some " + where);
    std::string location;
    try {
      location = normalize_canonical(*canonical);
    } catch (const ValueFailure&) {
      return outside("the record's canonical location \"" + quote(*canonical) + "\" cannot be normalised, and " +
                     publisher + " is trusted only for some " + where);
    }
    if (has_backslash_in_authority(*canonical))
      return outside("the record's canonical location \"" + quote(*canonical) +
                     "\" holds a \"\\\" before its path, where some readers end its host, so it lies under none of the "
                     "locations trusted for " +
                     publisher + " " + where);
    if (has_dot_segment(location))
      return outside("the record's canonical location \"" + quote(location) +
                     "\" holds a \".\" or \"..\" path segment, which leaves the locations trusted for " + publisher +
                     " " + where);
    if (!lies_under(location, entry))
      return outside("the record's canonical location \"" + quote(location) +
                     "\" lies under none of the locations trusted for " + publisher + " " + where);
  }
  if (entry.valid_after && now < *entry.valid_after)
    return Refused{TrustRefusal::not_yet_valid, "the entry of " + publisher + " is not valid yet " + where};
  if (entry.valid_until && now > *entry.valid_until)
    return Refused{TrustRefusal::expired, "the entry of " + publisher + " is no longer valid " + where};
  return std::nullopt;
}

TrustDecision refused(TrustRefusal code, std::size_t line, Message reason) {
  return {nullptr, code, line, std::move(reason)};
}

}  // namespace

std::string_view trust_refusal_name(TrustRefusal refusal) {
  switch (refusal) {
    case TrustRefusal::unknown_publisher:
      return "unknown_publisher";
    case TrustRefusal::key_not_trusted:
      return "key_not_trusted";
    case TrustRefusal::revoked:
      return "revoked";
    case TrustRefusal::outside_prefix:
      return "outside_prefix";
    case TrustRefusal::not_yet_valid:
      return "not_yet_valid";
    case TrustRefusal::expired:
      break;
  }
  return "expired";
}

TrustDecision decide_trust(const FieldMap& fields, const TrustFile& trust, TrustClock::time_point now) {
  const auto publisher = present(fields, "publisher");
  if (!publisher) return refused(TrustRefusal::unknown_publisher, 0, "the record names no publisher");
  const auto key_text = present(fields, "public-key");
  const auto key = key_text ? decode_base64(*key_text) : std::nullopt;
  if (!key || key->size() != PUBLIC_KEY_SIZE)
    return refused(TrustRefusal::key_not_trusted, 0, "the record has no usable public key");
  if (const auto revoked = trust.revoked.find(*key); revoked != trust.revoked.end())
    return refused(TrustRefusal::revoked, revoked->second,
                   "the record's key " + quoted_key(*key) + " is revoked " + at_line(trust, revoked->second));
  std::shared_ptr<const TrustEntry> entry = trust_entry(trust, *publisher);
  if (!entry) {
    Message problem = trust.name + " has no entry for the publisher \"" + quote(*publisher) + "\"";
    if (const EntryPlace* near = near_publisher(trust, *publisher))
      problem += "; did you mean \"" + quote(publisher_of(trust, *near)) + "\" " + at_line(trust, near->line) + "?";
    return refused(TrustRefusal::unknown_publisher, 0, std::move(problem));
  }
  const std::size_t line = entry->line;
  if (auto problem = entry_refuses(fields, trust, *entry, *key, now))
    return {std::move(entry), problem->code, line, std::move(problem->reason)};
  return {std::move(entry), std::nullopt, line, {}};
}

NamedCheck trust_check(const TrustDecision& decision) {
  if (!decision.refusal) return {CHECK_NAME, true, {}};
  return {CHECK_NAME, false, decision.reason};
}

NamedCheck trust_check(const FieldMap& fields, const TrustFile& trust, TrustClock::time_point now) {
  return trust_check(decide_trust(fields, trust, now));
}

}  // namespace daxl
