#include "daxl/core/thread_buffer.hpp"

#include <gtest/gtest.h>

namespace daxl {
namespace {

struct Kept;

// A buffer is lent empty, keeps its room for the next loan while that is
// small, and gives it back once a loan grew it past the bound, so that a
// thread holds little after a large record.
TEST(ThreadBuffer, LentEmptyKeptWhenSmallFreedWhenLarge) {
  std::size_t small_room = 0;
  {
    ThreadBuffer<Kept> loan;
    loan.bytes().assign(1000, 'x');
    small_room = loan.bytes().capacity();
  }
  {
    ThreadBuffer<Kept> loan;
    EXPECT_TRUE(loan.bytes().empty());
    EXPECT_EQ(loan.bytes().capacity(), small_room);
    loan.bytes().assign(THREAD_BUFFER_KEPT_BYTES + 1, 'x');
  }
  ThreadBuffer<Kept> loan;
  EXPECT_TRUE(loan.bytes().empty());
  EXPECT_LE(loan.bytes().capacity(), THREAD_BUFFER_KEPT_BYTES);
}

}  // namespace
}  // namespace daxl
