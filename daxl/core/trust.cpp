#include "daxl/core/trust.hpp"

#include <algorithm>
#include <array>
#include <mutex>

#include "daxl/core/base64.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/signature.hpp"
#include "daxl/core/text.hpp"
#include "daxl/core/utc_time.hpp"

namespace daxl {

struct TakenApartEntries {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const TrustEntry>> by_publisher;
  // The publishers by their loose form, made when a record first names none.
  std::optional<std::unordered_map<std::string, std::string>> by_loose_name;
};

namespace {

constexpr std::string_view CHECK_NAME = "key";
// The fewest bytes an entry takes: "publisher: P\nkey: " and a key's 44
// characters.
constexpr std::size_t SHORTEST_ENTRY = 17 + 44;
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

// A publisher's name with letter case and white space left out of account:
// lower-cased, each run of white space one space, none at the ends.
std::string loose_name(std::string_view name) {
  std::string loose;
  bool space = false;
  const std::string lowered = to_lower(trim(name));
  for (std::size_t pos = 0; pos < lowered.size();) {
    const std::size_t start = pos;
    if (is_trim_space(next_code_point(lowered, pos))) {
      space = true;
      continue;
    }
    if (space) loose += ' ';
    space = false;
    loose.append(lowered, start, pos - start);
  }
  return loose;
}

// The publisher of an entry whose name differs from `publisher` only in
// letter case or white space, if there is one.
std::optional<std::string> near_publisher(const TrustFile& trust, std::string_view publisher) {
  if (!trust.taken_apart) return std::nullopt;
  const std::lock_guard lock(trust.taken_apart->mutex);
  auto& by_loose_name = trust.taken_apart->by_loose_name;
  if (!by_loose_name) {
    by_loose_name.emplace();
    // Of several near names, the first in the file, whatever the index's order.
    for (const auto& [name, place] : trust.entries) {
      const auto [known, added] = by_loose_name->try_emplace(loose_name(name), name);
      if (!added && place.line < trust.entries.at(known->second).line) known->second = name;
    }
  }
  const auto found = by_loose_name->find(loose_name(publisher));
  if (found == by_loose_name->end()) return std::nullopt;
  return found->second;
}

TrustDecision refused(TrustRefusal code, std::size_t line, Message reason) {
  return {nullptr, code, line, std::move(reason)};
}

// Calls `read(line, offset, number)` for each line of `text` from `offset`
// on, numbered from `number`, while it returns true.
template <typename Read>
void for_each_line(std::string_view text, std::size_t offset, std::size_t number, Read read) {
  while (offset < text.size()) {
    const std::size_t end = std::min(text.find('\n', offset), text.size());
    if (!read(text.substr(offset, end - offset), offset, number++)) return;
    offset = end + 1;
  }
}

// Takes a trust file's lines apart. Over the whole file (with `index`) it
// checks every line, notes where each entry begins and gathers the
// revocations; over one entry's lines (without) it builds that entry.
class TrustFileReader {
 public:
  TrustFileReader(const Message& name, TrustFile* index) : name_(name), index_(index) {}

  void read_line(std::string_view raw, std::size_t offset, std::size_t number) {
    line_ = number;
    const std::string_view line = trim(raw);
    if (line.empty()) {
      end_entry();
      return;
    }
    if (line.starts_with('#')) return;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) fail("is not a \"name: value\" line");
    const std::string_view raw_name = trim(line.substr(0, colon));
    const std::string name = to_lower(raw_name);
    const std::string_view value = trim(line.substr(colon + 1));
    if (!open_) {
      open_ = true;
      start_entry(number);
      place_ = {offset, number};
      holds_only_revocations_ = true;
    }
    take(name, value);
  }

  // The entry read so far, its keys and prefixes sorted.
  TrustEntry taken_entry() {
    for (auto* list : {&entry_.keys, &entry_.canonical_prefixes}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    return std::move(entry_);
  }

  void finish() { end_entry(); }

 private:
  void take(const std::string& name, std::string_view value) {
    if (name == "revoked") {
      if (index_) index_->revoked.emplace(key_of(value), line_);
      return;
    }
    holds_only_revocations_ = false;
    if (name == "publisher") {
      if (has_publisher_) fail("gives a second publisher to the entry");
      if (value.empty()) fail("names no publisher");
      entry_.publisher = std::string(value);
      has_publisher_ = true;
    } else if (name == "key") {
      entry_.keys.push_back(key_of(value));
    } else if (name == "canonical") {
      std::string prefix;
      try {
        prefix = normalize_canonical(value);
      } catch (const ValueFailure& failure) {
        fail_with("holds a canonical location that cannot be normalised: " + failure.description());
      }
      // Every location lies under an empty prefix.
      if (prefix.empty()) fail("names no canonical location");
      entry_.longest_prefix = std::max(entry_.longest_prefix, prefix.size());
      entry_.canonical_prefixes.push_back(std::move(prefix));
    } else if (name == "valid-after" || name == "valid-until") {
      auto& bound = name == "valid-after" ? entry_.valid_after : entry_.valid_until;
      if (bound) fail("gives the entry a second " + name);
      bound = parse_utc_time(value, name == "valid-until");
      if (!bound) fail("holds no RFC 3339 date-time in UTC, nor a date");
    } else {
      fail_with("has an unknown name \"" + quote(name) + "\"");
    }
  }

  // Empties the entry but keeps its buffers, which the next entry reuses.
  void start_entry(std::size_t line) {
    entry_.publisher.clear();
    entry_.keys.clear();
    entry_.canonical_prefixes.clear();
    entry_.longest_prefix = 0;
    entry_.valid_after.reset();
    entry_.valid_until.reset();
    entry_.line = line;
  }

  std::string key_of(std::string_view value) {
    auto key = decode_base64(value);
    if (!key || key->size() != PUBLIC_KEY_SIZE) fail("holds no Base64 of a 32-byte public key");
    return std::move(*key);
  }

  void end_entry() {
    if (!open_) return;
    open_ = false;
    const bool only_revocations = holds_only_revocations_;
    const bool has_publisher = std::exchange(has_publisher_, false);
    line_ = entry_.line;
    if (only_revocations) return;
    if (!has_publisher) fail("begins an entry without a publisher (only revocations may stand alone)");
    if (entry_.keys.empty()) fail("begins an entry without a key");
    if (!index_) return;
    // try_emplace leaves the name alone when the publisher has an entry.
    const auto [known, added] = index_->entries.try_emplace(std::move(entry_.publisher), place_);
    if (!added) fail_with("begins a second entry for \"" + quote(known->first) + "\"");
  }

  [[noreturn]] void fail(const std::string& problem) const { fail_with(own(problem)); }
  [[noreturn]] void fail_with(const Message& problem) const {
    throw ValueFailure("trust file " + name_ + " line " + own(std::to_string(line_)) + " " + problem);
  }

  const Message& name_;
  TrustFile* index_;
  TrustEntry entry_;
  EntryPlace place_;
  std::size_t line_ = 0;
  bool open_ = false;
  bool has_publisher_ = false;
  bool holds_only_revocations_ = true;
};

}  // namespace

TrustFile read_trust_file(std::string text, const Message& name) {
  TrustFile file{name, std::move(text), {}, {}, std::make_shared<TakenApartEntries>()};
  const std::string_view whole = file.text;
  check_utf8(whole, "trust file " + name);
  // Room for as many entries as the text can hold, so that the index is
  // never rebuilt as it grows.
  file.entries.reserve(whole.size() / SHORTEST_ENTRY + 1);
  TrustFileReader reader(file.name, &file);
  const std::size_t start = whole.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
  for_each_line(whole, start, 1, [&](std::string_view line, std::size_t offset, std::size_t number) {
    reader.read_line(line, offset, number);
    return true;
  });
  reader.finish();
  return file;
}

std::shared_ptr<const TrustEntry> trust_entry(const TrustFile& trust, std::string_view publisher) {
  const std::string name(publisher);
  const auto place = trust.entries.find(name);
  if (place == trust.entries.end()) return nullptr;
  if (trust.taken_apart) {
    const std::lock_guard lock(trust.taken_apart->mutex);
    if (const auto known = trust.taken_apart->by_publisher.find(name); known != trust.taken_apart->by_publisher.end())
      return known->second;
  }
  // The file was checked whole when read: its lines read again without fault.
  TrustFileReader reader(trust.name, nullptr);
  for_each_line(trust.text, place->second.offset, place->second.line,
                [&](std::string_view line, std::size_t offset, std::size_t number) {
                  if (trim(line).empty()) return false;
                  reader.read_line(line, offset, number);
                  return true;
                });
  auto entry = std::make_shared<const TrustEntry>(reader.taken_entry());
  if (!trust.taken_apart) return entry;
  // Two threads may take the same entry apart at once; the first kept is shared.
  const std::lock_guard lock(trust.taken_apart->mutex);
  return trust.taken_apart->by_publisher.try_emplace(name, std::move(entry)).first->second;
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
    if (const auto near = near_publisher(trust, *publisher))
      problem += "; did you mean \"" + quote(*near) + "\" " + at_line(trust, trust.entries.at(*near).line) + "?";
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
