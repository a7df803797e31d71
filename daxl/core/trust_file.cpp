#include "daxl/core/trust_file.hpp"

#include <algorithm>
#include <array>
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
  // By the number of their place in the index.
  std::unordered_map<std::size_t, std::shared_ptr<const TrustEntry>> by_place;
  // The numbers of the places by their publisher's loose form, made when a
  // record first names none.
  std::optional<std::unordered_map<std::string, std::size_t>> by_loose_name;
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

// The names a line may have.
enum class Field { publisher, key, canonical, valid_after, valid_until, revoked };

constexpr std::pair<std::string_view, Field> FIELDS[] = {
    {"publisher", Field::publisher},     {"key", Field::key},
    {"canonical", Field::canonical},     {"valid-after", Field::valid_after},
    {"valid-until", Field::valid_until}, {"revoked", Field::revoked},
};

// The longest name a line may have.
constexpr std::size_t LONGEST_FIELD = 11;
static_assert(std::ranges::all_of(FIELDS, [](const auto& field) { return field.first.size() <= LONGEST_FIELD; }));

// The field a line's name stands for, the name lowered as to_lower lowers
// it; none for an unknown name. An ASCII name, as nearly all are, is
// lowered on the stack rather than into a string.
std::optional<Field> field_of(std::string_view name) {
  std::array<char, LONGEST_FIELD> buffer;
  std::string lowered;
  std::string_view lower;
  if (name.size() <= LONGEST_FIELD && is_ascii(name)) {
    std::transform(name.begin(), name.end(), buffer.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
    lower = std::string_view(buffer.data(), name.size());
  } else {
    lowered = to_lower(name);
    lower = lowered;
  }
  // Compared byte by byte: a call to memcmp costs more than names this short.
  const auto same = [&](std::string_view known) {
    if (known.size() != lower.size()) return false;
    for (std::size_t at = 0; at < known.size(); ++at)
      if (known[at] != lower[at]) return false;
    return true;
  };
  for (const auto& [known, field] : FIELDS)
    if (same(known)) return field;
  return std::nullopt;
}

// The text trimmed as trim does, the common ends of ASCII letters settled
// here without a call.
std::string_view trimmed(std::string_view text) {
  const auto settled = [](char c) {
    return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x80;
  };
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (text.empty() || (settled(text.front()) && settled(text.back()))) return text;
  return trim(text);
}

// What reading the whole file fills in.
struct FileIndex {
  PublisherIndex& entries;
  std::unordered_map<std::string, std::size_t>& revoked;
};

// Takes a trust file's lines apart, checking each. Over the whole file (with
// a FileIndex) it notes where each entry begins and gathers the revocations,
// keeping of each entry only what its checks need; over one entry's lines
// (without) it builds that entry.
class TrustFileReader {
 public:
  // `text` is the whole file's, which the lines are views of.
  TrustFileReader(const Message& name, std::string_view text, FileIndex* index)
      : name_(name), text_(text), index_(index) {}

  void read_line(std::string_view raw, std::size_t offset, std::size_t number) {
    line_ = number;
    const std::string_view line = trimmed(raw);
    if (line.empty()) {
      end_entry();
      return;
    }
    if (line.starts_with('#')) return;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) fail("is not a \"name: value\" line");
    const std::string_view name = trimmed(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (!open_) {
      open_ = true;
      start_entry(offset, number);
    }
    const auto field = field_of(name);
    if (!field) fail_with("has an unknown name \"" + quote(to_lower(name)) + "\"");
    take(*field, value);
  }

  // The entry read so far, its keys and prefixes sorted.
  TrustEntry taken_entry() {
    for (auto* list : {&entry_.keys, &entry_.canonical_prefixes}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    entry_.publisher = std::string(publisher_);
    return std::move(entry_);
  }

  void finish() {
    end_entry();
    fail_if_repeated();
  }

 private:
  void take(Field field, std::string_view value) {
    if (field == Field::revoked) {
      check_key(value);
      if (index_) index_->revoked.emplace(*decode_base64(value), line_);
      return;
    }
    holds_only_revocations_ = false;
    switch (field) {
      case Field::publisher:
        if (has_publisher_) fail("gives a second publisher to the entry");
        if (value.empty()) fail("names no publisher");
        publisher_ = value;
        has_publisher_ = true;
        break;
      case Field::key:
        check_key(value);
        has_key_ = true;
        if (!index_) entry_.keys.push_back(*decode_base64(value));
        break;
      case Field::canonical: {
        std::string prefix;
        try {
          prefix = normalize_canonical(value);
        } catch (const ValueFailure& failure) {
          fail_with("holds a canonical location that cannot be normalised: " + failure.description());
        }
        // Every location lies under an empty prefix.
        if (prefix.empty()) fail("names no canonical location");
        if (index_) break;
        entry_.longest_prefix = std::max(entry_.longest_prefix, prefix.size());
        entry_.canonical_prefixes.push_back(std::move(prefix));
        break;
      }
      case Field::valid_after:
      case Field::valid_until: {
        const bool until = field == Field::valid_until;
        auto& bound = until ? entry_.valid_until : entry_.valid_after;
        if (bound) fail(std::string("gives the entry a second ") + (until ? "valid-until" : "valid-after"));
        bound = parse_utc_time(value, until);
        if (!bound) fail("holds no RFC 3339 date-time in UTC, nor a date");
        break;
      }
      case Field::revoked:
        break;
    }
  }

  // Empties the entry but keeps its buffers, which the next entry reuses.
  void start_entry(std::size_t offset, std::size_t line) {
    publisher_ = {};
    has_publisher_ = has_key_ = false;
    holds_only_revocations_ = true;
    entry_.keys.clear();
    entry_.canonical_prefixes.clear();
    entry_.longest_prefix = 0;
    entry_.valid_after.reset();
    entry_.valid_until.reset();
    entry_.line = line;
    offset_ = offset;
  }

  // Checks that a value is a key, which only a revocation, or an entry
  // taken apart, needs decoded.
  void check_key(std::string_view value) const {
    if (!is_base64_of_size(value, PUBLIC_KEY_SIZE)) fail("holds no Base64 of a 32-byte public key");
  }

  void end_entry() {
    if (!open_) return;
    open_ = false;
    line_ = entry_.line;
    if (holds_only_revocations_) return;
    if (!has_publisher_) fail("begins an entry without a publisher (only revocations may stand alone)");
    if (!has_key_) fail("begins an entry without a key");
    if (!index_) return;
    const EntryPlace place{offset_, entry_.line, static_cast<std::size_t>(publisher_.data() - text_.data()),
                           publisher_.size()};
    index_->entries.append(place);
  }

  [[noreturn]] void fail(const std::string& problem) const { fail_with(own(problem)); }
  [[noreturn]] void fail_with(const Message& problem) const {
    // A second entry for a publisher before this line is the file's first fault.
    fail_if_repeated();
    throw failure_at(line_, problem);
  }

  // Entries are indexed when the file is read or a line fails, not as each
  // ends: fails at the first entry, in the file's order, of a publisher that
  // has one before it.
  void fail_if_repeated() const {
    if (!index_) return;
    if (const EntryPlace* repeat = index_->entries.index_appended(text_))
      throw failure_at(repeat->line,
                       "begins a second entry for \"" + quote(PublisherIndex::name_of(text_, *repeat)) + "\"");
  }

  ValueFailure failure_at(std::size_t line, const Message& problem) const {
    return ValueFailure("trust file " + name_ + " line " + own(std::to_string(line)) + " " + problem);
  }

  const Message& name_;
  std::string_view text_;
  FileIndex* index_;
  TrustEntry entry_;
  std::string_view publisher_;  // of the text
  std::size_t offset_ = 0;      // of the entry's first line
  std::size_t line_ = 0;
  bool open_ = false;
  bool has_publisher_ = false;
  bool has_key_ = false;
  bool holds_only_revocations_ = true;
};

}  // namespace

TrustFile read_trust_file(LargeBytes text, const Message& name) {
  TrustFile file{name, std::move(text), {}, {}, std::make_shared<TakenApartEntries>()};
  const std::string_view whole = file.text;
  check_utf8(whole, "trust file " + name);
  // Room for as many entries as the text can hold, so that none is moved as
  // the index grows.
  file.entries.reserve(whole.size() / SHORTEST_ENTRY + 1);
  FileIndex index{file.entries, file.revoked};
  TrustFileReader reader(file.name, whole, &index);
  const std::size_t start = whole.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
  for_each_line(whole, start, 1, [&](std::string_view line, std::size_t offset, std::size_t number) {
    reader.read_line(line, offset, number);
    return true;
  });
  reader.finish();
  return file;
}

std::shared_ptr<const TrustEntry> trust_entry(const TrustFile& trust, std::string_view publisher) {
  const EntryPlace* place = trust.entries.find(trust.text, publisher);
  if (!place) return nullptr;
  const auto place_number = static_cast<std::size_t>(place - trust.entries.places().data());
  if (trust.taken_apart) {
    const std::lock_guard lock(trust.taken_apart->mutex);
    if (const auto known = trust.taken_apart->by_place.find(place_number); known != trust.taken_apart->by_place.end())
      return known->second;
  }
  // The file was checked whole when read: its lines read again without fault.
  TrustFileReader reader(trust.name, trust.text, nullptr);
  for_each_line(trust.text, place->offset, place->line,
                [&](std::string_view line, std::size_t offset, std::size_t number) {
                  if (trim(line).empty()) return false;
                  reader.read_line(line, offset, number);
                  return true;
                });
  auto entry = std::make_shared<const TrustEntry>(reader.taken_entry());
  if (!trust.taken_apart) return entry;
  // Two threads may take the same entry apart at once; the first kept is shared.
  const std::lock_guard lock(trust.taken_apart->mutex);
  return trust.taken_apart->by_place.try_emplace(place_number, std::move(entry)).first->second;
}

const EntryPlace* near_publisher(const TrustFile& trust, std::string_view publisher) {
  if (!trust.taken_apart) return nullptr;
  const std::lock_guard lock(trust.taken_apart->mutex);
  const auto& places = trust.entries.places();
  auto& by_loose_name = trust.taken_apart->by_loose_name;
  if (!by_loose_name) {
    by_loose_name.emplace();
    // Of several near names, the first in the file: places are in its order.
    for (std::size_t number = 0; number < places.size(); ++number)
      by_loose_name->try_emplace(loose_name(publisher_of(trust, places[number])), number);
  }
  const auto found = by_loose_name->find(loose_name(publisher));
  return found == by_loose_name->end() ? nullptr : &places[found->second];
}

std::string_view publisher_of(const TrustFile& trust, const EntryPlace& place) {
  return PublisherIndex::name_of(trust.text, place);
}

}  // namespace daxl
