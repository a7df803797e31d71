/*
 * Keeps PublisherIndex's open-addressing table over entry places. Each 64-bit slot packs a 32-bit
 * name hash above the place's number plus one, so zero marks an empty slot, and probing is linear
 * under a power-of-two mask. index_appended first grows the table to stay at most half full. It
 * then inserts the places appended since its last call, in order, prefetching slots a few places
 * ahead, and stops at the first repeated name. find and insertion share slot_of, which compares
 * hashes before comparing names in the text.
 */
#include "daxl/core/publisher_index.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>

namespace daxl {
namespace {

constexpr std::size_t FIRST_SLOTS = 64;
constexpr std::uint64_t EMPTY = 0;
// How many places ahead of the one being indexed have their slot fetched: a
// fetch from memory takes about as long as indexing that many.
constexpr std::size_t FETCHED_AHEAD = 8;

std::uint32_t hash_of(std::string_view name) { return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name)); }
std::uint32_t slot_hash(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
// Subtracting one undoes slot_for's +1; e.g. hash 0xABCD with place 0 gives slot
// 0x0000ABCD00000001, whose place is 0.
std::size_t slot_place(std::uint64_t slot) { return static_cast<std::size_t>(slot & 0xFFFF'FFFF) - 1; }
std::uint64_t slot_for(std::uint32_t hash, std::size_t place) { return std::uint64_t{hash} << 32 | (place + 1); }

}  // namespace

std::size_t PublisherIndex::slot_of(std::string_view text, std::string_view name, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  // The loop ends because insertion keeps at most half the slots taken, so an empty slot is always
  // reached.
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint64_t slot = slots_[at];
    if (slot == EMPTY) return at;
    if (slot_hash(slot) == hash && name_of(text, places_[slot_place(slot)]) == name) return at;
  }
}

void PublisherIndex::rebuild(std::size_t slots) {
  const auto old = std::move(slots_);
  slots_.assign(slots, EMPTY);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint64_t slot : old) {
    if (slot == EMPTY) continue;
    std::size_t at = slot_hash(slot) & mask;
    while (slots_[at] != EMPTY) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

const EntryPlace* PublisherIndex::index_appended(std::string_view text) {
  // Sizing counts every place, indexed or not, before any insertion. For example, with 64 slots
  // and 40 places, 80 > 64, so the table rebuilds to bit_ceil(80) = 128.
  if (places_.size() * 2 > slots_.size()) rebuild(std::bit_ceil(std::max(places_.size() * 2, FIRST_SLOTS)));
  const std::size_t mask = slots_.size() - 1;
  // The hashes of the next places, whose slots are being fetched meanwhile.
  std::array<std::uint32_t, FETCHED_AHEAD> ahead{};
  const auto fetch = [&](std::size_t number) {
    if (number >= places_.size()) return;
    const std::uint32_t hash = hash_of(name_of(text, places_[number]));
    __builtin_prefetch(&slots_[hash & mask]);
    ahead[number % FETCHED_AHEAD] = hash;
  };
  // Fills the ring of hashes for the first places; fetch ignores numbers past the end.
  for (std::size_t number = indexed_; number < indexed_ + FETCHED_AHEAD; ++number) fetch(number);
  for (; indexed_ < places_.size(); ++indexed_) {
    const std::uint32_t hash = ahead[indexed_ % FETCHED_AHEAD];
    fetch(indexed_ + FETCHED_AHEAD);
    const std::size_t at = slot_of(text, name_of(text, places_[indexed_]), hash);
    // A taken slot means an indexed place already has this name. indexed_ is not advanced, so this
    // place and later ones stay unindexed.
    if (slots_[at] != EMPTY) return &places_[indexed_];
    slots_[at] = slot_for(hash, indexed_);
  }
  return nullptr;
}

const EntryPlace* PublisherIndex::find(std::string_view text, std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const std::uint64_t slot = slots_[slot_of(text, name, hash_of(name))];
  return slot == EMPTY ? nullptr : &places_[slot_place(slot)];
}

}  // namespace daxl
