#include "daxl/core/trust_file.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "daxl/core/base64.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/signature.hpp"
#include "daxl/core/text.hpp"

namespace daxl {

struct TakenApartEntries {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const TrustEntry>> by_publisher;
  // The publishers by their loose form, made when a record first names none.
  std::optional<std::unordered_map<std::string, std::string>> by_loose_name;
};

namespace {

// The fewest bytes an entry takes: "publisher: P\nkey: " and a key's 44
// characters.
constexpr std::size_t SHORTEST_ENTRY = 17 + 44;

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

// Where a reader over the whole file puts what concerns the whole file:
// the revoked keys, and where each publisher's entry begins.
struct FileIndex {
  TrustFile& file;

  void revoke(std::string key, std::size_t line) { file.revoked.emplace(std::move(key), line); }
  // False, leaving `publisher` as it is, when the publisher has an entry.
  bool add_entry(std::string&& publisher, EntryPlace place) {
    return file.entries.try_emplace(std::move(publisher), place).second;
  }
};

// A reader over one entry's lines, which the whole file's reading indexed
// already, keeps nothing of the file.
struct NoIndex {
  void revoke(std::string, std::size_t) {}
  bool add_entry(std::string&&, EntryPlace) { return true; }
};

// Takes a trust file's lines apart. Over the whole file (with a FileIndex) it
// checks every line, notes where each entry begins and gathers the
// revocations; over one entry's lines (with NoIndex) it builds that entry.
template <typename Index>
class TrustFileReader {
 public:
  TrustFileReader(const Message& name, Index index) : name_(name), index_(index) {}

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
      index_.revoke(key_of(value), line_);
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
    if (!index_.add_entry(std::move(entry_.publisher), place_))
      fail_with("begins a second entry for \"" + quote(entry_.publisher) + "\"");
  }

  [[noreturn]] void fail(const std::string& problem) const { fail_with(own(problem)); }
  [[noreturn]] void fail_with(const Message& problem) const {
    throw ValueFailure("trust file " + name_ + " line " + own(std::to_string(line_)) + " " + problem);
  }

  const Message& name_;
  Index index_;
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
  TrustFileReader reader(file.name, FileIndex{file});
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
  TrustFileReader reader(trust.name, NoIndex{});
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

}  // namespace daxl
