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

// The places of the entries in the order they were added, and an open
// hash table of their names. Every call takes the text the places point
// into, the same each time; the index keeps offsets, not views, so that the
// text may move with whatever holds it.
class PublisherIndex {
 public:
  // Makes room for `entries` places, so that adding as many moves none and
  // never rebuilds the table.
  void reserve(std::size_t entries);

  // The hash of a name about to be added, its slot brought into the cache
  // meanwhile: while the rest of an entry is read rather than when adding
  // waits for it.
  std::uint32_t expect(std::string_view name) const;

  // Adds a place, unless its name has one already: then returns that one and
  // adds nothing; null when added. REQUIRES: the name lies within `text` and
  // `hash` is what expect gave for it.
  const EntryPlace* add(std::string_view text, const EntryPlace& place, std::uint32_t hash);

  // The place of the entry of exactly this name, or null.
  const EntryPlace* find(std::string_view text, std::string_view name) const;

  // The name of a place's publisher, as the text spells it.
  static std::string_view name_of(std::string_view text, const EntryPlace& place) {
    return text.substr(place.name_offset, place.name_size);
  }

  // The places, in the order they were added.
  const std::vector<EntryPlace, HugePageAllocator<EntryPlace>>& places() const { return places_; }
  std::size_t size() const { return places_.size(); }

 private:
  // Slot of `hash` whose place, if any, is named `name`, else the empty slot
  // where it would go.
  std::size_t slot_of(std::string_view text, std::string_view name, std::uint32_t hash) const;
  // Rebuilds the table with `slots` slots, a power of two.
  void rebuild(std::size_t slots);

  std::vector<EntryPlace, HugePageAllocator<EntryPlace>> places_;
  // Each slot holds 32 bits of its name's hash above the place's number plus
  // one, or 0 when empty; at most half of them are taken.
  std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>> slots_;
};

}  // namespace daxl
