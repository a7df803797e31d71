#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "daxl/core/huge_pages.hpp"
#include "daxl/core/message.hpp"
#include "daxl/core/publisher_index.hpp"
#include "daxl/core/utc_time.hpp"

// A trust file says which keys each publisher may sign with: entries of
// "name: value" lines separated by blank lines.
namespace daxl {

// A trust file is read whole; a hub's file of many thousands of publishers
// stays far below this.
inline constexpr std::size_t MAX_TRUST_FILE_BYTES = 16 * 1024 * 1024;

// One publisher's entry. Keys and prefixes are sorted, without repeats, so
// that an entry of many keys or prefixes is searched, not scanned.
struct TrustEntry {
  std::string publisher;
  std::vector<std::string> keys;                      // raw 32-byte public keys
  std::vector<std::string> canonical_prefixes;        // in the canonical check's normal form
  std::size_t longest_prefix = 0;                     // the length of the longest of them
  std::optional<TrustClock::time_point> valid_after;  // inclusive
  std::optional<TrustClock::time_point> valid_until;  // inclusive
  std::size_t line = 0;                               // where the entry begins
};

// The entries taken apart so far, shared by every copy of the file.
struct TakenApartEntries;

// A trust file as read: its text, where each publisher's entry begins, and
// the keys it revokes (with the line that revokes each), which no entry can
// trust. The whole file is checked when it is read, but an entry is taken
// apart only when a record first names its publisher, so that a file of a
// hundred thousand publishers costs little more than reading it, and once
// only, so that a batch of records by one publisher with a huge entry does
// not take it apart for every record. Entries are taken apart from the text
// that was checked, held in memory of the run's own: a file rewritten or
// cut short while the run goes on changes nothing looked up.
struct TrustFile {
  Message name;  // how reasons name the file
  LargeBytes text;
  PublisherIndex entries;  // into `text`
  std::unordered_map<std::string, std::size_t> revoked;
  std::shared_ptr<TakenApartEntries> taken_apart;  // set by read_trust_file; safe to share between threads
};

// Reads a trust file's text: an optional byte-order mark; "#" comment lines
// and blank lines (which end an entry); every other line "name: value"
// (names case-insensitive, values trimmed) with the names publisher (one per
// entry), key (one or more, the Base64 of a raw 32-byte Ed25519 key),
// canonical (URL prefixes; one that names no location is refused, as it
// would trust every location), valid-after and valid-until (an RFC 3339
// date-time in UTC, or a date: from the start of that day, to its end) and
// revoked (a key; an entry may hold revocations only). `name` names the file
// in failures and reasons. Throws ValueFailure naming the file and the line
// for anything else, for two entries of one publisher, and for text that is
// not UTF-8.
TrustFile read_trust_file(LargeBytes text, const Message& name);

// The same for text held elsewhere, which is copied.
inline TrustFile read_trust_file(std::string_view text, const Message& name) {
  return read_trust_file(LargeBytes(text), name);
}

// The entry of a publisher, or null when the file has none. From any thread.
std::shared_ptr<const TrustEntry> trust_entry(const TrustFile& trust, std::string_view publisher);

// The place of an entry whose publisher differs from `publisher` only in
// letter case or white space, or null; of several, the first in the file.
// From any thread.
const EntryPlace* near_publisher(const TrustFile& trust, std::string_view publisher);

// The publisher of an entry of the file, as the file spells it.
std::string_view publisher_of(const TrustFile& trust, const EntryPlace& place);

}  // namespace daxl
