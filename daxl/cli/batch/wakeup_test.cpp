#include "daxl/cli/batch/wakeup.hpp"

#include <poll.h>

#include <gtest/gtest.h>

namespace daxl::cli {
namespace {

bool readable(const Wakeup& wakeup) {
  pollfd polled = {wakeup.fd(), POLLIN, 0};
  return ::poll(&polled, 1, 0) == 1 && (polled.revents & POLLIN) != 0;
}

// Raises while one is pending write nothing; a clear must make the next raise
// wake the waiting thread again, or a batch would wait for ever.
TEST(Wakeup, ReadableOnceRaisedUntilClearedThenAgain) {
  Wakeup wakeup;
  EXPECT_FALSE(readable(wakeup));
  for (int round = 0; round < 2; ++round) {
    wakeup.raise();
    wakeup.raise();
    EXPECT_TRUE(readable(wakeup)) << round;
    wakeup.clear();
    EXPECT_FALSE(readable(wakeup)) << round;
  }
}

}  // namespace
}  // namespace daxl::cli
