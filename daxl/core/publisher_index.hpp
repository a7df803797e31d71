#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "daxl/core/huge_pages.hpp"

// A trust file's entries by publisher, looked up by name without a node per
// publisher: the names stay where they lie in the file's text.
namespace daxl {

// Where a publisher's entry begins in the file's text, and where its name is.
struct EntryPlace {
  std::size_t offset = 0;  // of the entry's first line
  std::size_t line = 0;
  std::size_t name_offset = 0;  // the publisher's name, as the text spells it
  std::size_t name_size = 0;
};

// The places of the entries in the order they were appended, and an open
// hash table of their names. Places are appended as a file is read and
// indexed in bulk, so that the table's memory is fetched ahead of its use
// rather than waited for at each entry. Every call takes the text the places
// point into, the same each time; the index keeps offsets, not views, so
// that the text may move with whatever holds it.
class PublisherIndex {
 public:
  // Makes room for `entries` places, so that appending as many moves none.
  void reserve(std::size_t entries) { places_.reserve(entries); }

  // Appends a place, to be indexed by the next index_appended.
  // REQUIRES: its name lies within the text.
  void append(const EntryPlace& place) { places_.push_back(place); }

  // Indexes the places appended since, in their order, up to the first whose
  // name has an indexed place already: returns that one (left unindexed, with
  // those after it), or null when every place is indexed.
  const EntryPlace* index_appended(std::string_view text);

  // The indexed place of exactly this name, or null.
  const EntryPlace* find(std::string_view text, std::string_view name) const;

  // The name of a place's publisher, as the text spells it.
  static std::string_view name_of(std::string_view text, const EntryPlace& place) {
    return text.substr(place.name_offset, place.name_size);
  }

  // The places, in the order they were appended.
  const std::vector<EntryPlace, HugePageAllocator<EntryPlace>>& places() const { return places_; }
  std::size_t size() const { return places_.size(); }

 private:
  // Slot of `hash` whose place, if any, is named `name`, else the empty slot
  // where it would go.
  std::size_t slot_of(std::string_view text, std::string_view name, std::uint32_t hash) const;
  // Rebuilds the table with `slots` slots, a power of two.
  void rebuild(std::size_t slots);

  std::vector<EntryPlace, HugePageAllocator<EntryPlace>> places_;
  std::size_t indexed_ = 0;  // the places before this one are in the table
  // Each slot holds 32 bits of its name's hash above the place's number plus
  // one, or 0 when empty; at most half of them are taken.
  std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>> slots_;
};

}  // namespace daxl
