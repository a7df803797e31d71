#include "daxl/core/publisher_index.hpp"

#include <algorithm>
#include <bit>
#include <functional>

namespace daxl {
namespace {

constexpr std::size_t FIRST_SLOTS = 64;
constexpr std::uint64_t EMPTY = 0;

std::uint32_t hash_of(std::string_view name) { return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name)); }
std::uint32_t slot_hash(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
std::size_t slot_place(std::uint64_t slot) { return static_cast<std::size_t>(slot & 0xFFFF'FFFF) - 1; }
std::uint64_t slot_for(std::uint32_t hash, std::size_t place) { return std::uint64_t{hash} << 32 | (place + 1); }

}  // namespace

std::size_t PublisherIndex::slot_of(std::string_view text, std::string_view name, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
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

void PublisherIndex::reserve(std::size_t entries) {
  places_.reserve(entries);
  if (entries * 2 > slots_.size()) rebuild(std::bit_ceil(std::max(entries * 2, FIRST_SLOTS)));
}

std::uint32_t PublisherIndex::expect(std::string_view name) const {
  const std::uint32_t hash = hash_of(name);
  if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  return hash;
}

const EntryPlace* PublisherIndex::add(std::string_view text, const EntryPlace& place, std::uint32_t hash) {
  if ((places_.size() + 1) * 2 > slots_.size()) rebuild(std::max(slots_.size() * 2, FIRST_SLOTS));
  const std::string_view name = name_of(text, place);
  const std::size_t at = slot_of(text, name, hash);
  if (slots_[at] != EMPTY) return &places_[slot_place(slots_[at])];
  slots_[at] = slot_for(hash, places_.size());
  places_.push_back(place);
  return nullptr;
}

const EntryPlace* PublisherIndex::find(std::string_view text, std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const std::uint64_t slot = slots_[slot_of(text, name, hash_of(name))];
  return slot == EMPTY ? nullptr : &places_[slot_place(slot)];
}

}  // namespace daxl
