#pragma once

#include <cstddef>
#include <string>

// Memory for large arrays that are filled once and kept for the run, such as
// a trust file's text and index. Each 4 KiB page touched for the first time
// costs a page fault, which on a virtual machine takes microseconds: a block
// in 2 MiB pages costs one fault where it would cost 512.
namespace daxl {

// Blocks at least this large are mapped in huge pages; smaller ones are not
// worth the rounding up.
inline constexpr std::size_t HUGE_PAGE_BYTES = 2 * 1024 * 1024;

// A block of `bytes` bytes aligned for any object: one of at least
// HUGE_PAGE_BYTES mapped anew, aligned to and rounded up to whole huge pages
// and advised to be backed by them (where the system offers them; a hint
// only), else from operator new. Throws std::bad_alloc as operator new does.
void* allocate_huge(std::size_t bytes);

// Gives back a block of allocate_huge(bytes).
void free_huge(void* block, std::size_t bytes) noexcept;

// An allocator for containers of such arrays.
template <typename T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) {}  // NOLINT: rebinding is implicit
  T* allocate(std::size_t count) { return static_cast<T*>(allocate_huge(count * sizeof(T))); }
  void deallocate(T* block, std::size_t count) noexcept { free_huge(block, count * sizeof(T)); }
  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }
};

// Bytes read whole into such memory.
using LargeBytes = std::basic_string<char, std::char_traits<char>, HugePageAllocator<char>>;

}  // namespace daxl
