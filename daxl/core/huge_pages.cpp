#include "daxl/core/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace daxl {
namespace {

std::size_t whole_huge_pages(std::size_t bytes) {
  return (bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
}

}  // namespace

void* allocate_huge(std::size_t bytes) {
  if (bytes < HUGE_PAGE_BYTES) return ::operator new(bytes);
  if (bytes > SIZE_MAX - 2 * HUGE_PAGE_BYTES) throw std::bad_alloc();
  const std::size_t size = whole_huge_pages(bytes);
  // Mapped one huge page larger, so that an aligned block lies within; the
  // slack before and after it is given back at once.
  void* mapped = ::mmap(nullptr, size + HUGE_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (const std::uintptr_t end = start + size + HUGE_PAGE_BYTES; end > aligned + size)
    ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint: refused, the block is as good
#endif
  return reinterpret_cast<void*>(aligned);
}

void free_huge(void* block, std::size_t bytes) noexcept {
  if (bytes < HUGE_PAGE_BYTES)
    ::operator delete(block);
  else
    ::munmap(block, whole_huge_pages(bytes));
}

}  // namespace daxl
