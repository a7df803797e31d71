#include "daxl/core/huge_pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace daxl {
namespace {

// Blocks on both sides of the threshold hold every byte they were asked for,
// and the large ones lie on huge-page boundaries.
TEST(HugePages, BlocksHoldEveryByteAskedFor) {
  for (const std::size_t size :
       {std::size_t{1}, HUGE_PAGE_BYTES - 1, HUGE_PAGE_BYTES, HUGE_PAGE_BYTES + 1, 3 * HUGE_PAGE_BYTES + 4097}) {
    auto* block = static_cast<unsigned char*>(allocate_huge(size));
    if (size >= HUGE_PAGE_BYTES) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % HUGE_PAGE_BYTES, 0u) << size;
    }
    for (std::size_t at = 0; at < size; ++at) block[at] = static_cast<unsigned char>(at * 7);
    std::size_t wrong = 0;
    for (std::size_t at = 0; at < size; ++at) wrong += block[at] != static_cast<unsigned char>(at * 7);
    EXPECT_EQ(wrong, 0u) << size;
    free_huge(block, size);
  }
}

// Containers grow across the threshold and keep what they held.
TEST(HugePages, ContainersGrowAcrossTheThreshold) {
  LargeBytes bytes;
  std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>> numbers;
  for (std::uint64_t i = 0; i < 3 * HUGE_PAGE_BYTES / 8; ++i) {
    bytes.push_back(static_cast<char>('a' + i % 26));
    numbers.push_back(i);
  }
  ASSERT_EQ(bytes.size(), 3 * HUGE_PAGE_BYTES / 8);
  for (std::size_t i = 0; i < bytes.size(); i += 4099) {
    ASSERT_EQ(bytes[i], static_cast<char>('a' + i % 26)) << i;
    ASSERT_EQ(numbers[i], i) << i;
  }
  EXPECT_EQ(numbers.back(), numbers.size() - 1);
}

}  // namespace
}  // namespace daxl
