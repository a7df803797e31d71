#include "daxl/cli/batch/descriptor_budget.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace daxl::cli {
namespace {

TEST(DescriptorBudget, FitsJobsAndConnectionsWithinWhatIsLeft) {
  constexpr std::size_t ALL = 64 * DESCRIPTORS_PER_JOB + 64 * DESCRIPTORS_PER_CONNECTION + DESCRIPTORS_HELD;
  const struct {
    Concurrency wanted;
    std::size_t left;
    Concurrency fitted;
  } cases[] = {
      {{64, 64}, 100000, {64, 64}},
      {{64, 64}, ALL, {64, 64}},
      {{64, 64}, ALL - 1, {64, 63}},  // connections give way first: jobs have half, and need less
      {{64, 64}, 61, {8, 7}},         // "ulimit -n 64" with the standard three open
      {{2, 64}, 61, {2, 11}},         // what jobs do not need goes to connections
      {{64, 2}, 61, {15, 2}},         // ... and the other way round
      {{64, 64}, DESCRIPTORS_HELD + 7, {1, 1}},
      {{64, 64}, 0, {1, 1}},  // one of each, however few are left
  };
  for (const auto& c : cases) {
    const Concurrency fitted = fit_to_descriptors(c.wanted, c.left);
    EXPECT_EQ(fitted.jobs, c.fitted.jobs) << c.wanted.jobs << " " << c.wanted.connections << " in " << c.left;
    EXPECT_EQ(fitted.connections, c.fitted.connections)
        << c.wanted.jobs << " " << c.wanted.connections << " in " << c.left;
    if (fitted.jobs > 1 || fitted.connections > 1) {
      EXPECT_LE(fitted.jobs * DESCRIPTORS_PER_JOB + fitted.connections * DESCRIPTORS_PER_CONNECTION + DESCRIPTORS_HELD,
                c.left);
    }
  }
}

// What is left is the room below the soft limit that open descriptors do
// not take, counted afresh.
TEST(DescriptorBudget, LeftIsTheRoomBelowTheLimit) {
  int high = 200;  // a free number beyond those the tests open
  while (::fcntl(high, F_GETFD) != -1) ++high;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_GT(saved.rlim_cur, static_cast<rlim_t>(high + 1));
  ASSERT_EQ(::dup2(STDERR_FILENO, high), high);
  const auto left_under = [&](rlim_t soft) {
    rlimit lowered = saved;
    lowered.rlim_cur = soft;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const std::size_t left = descriptors_left();
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    return left;
  };
  const std::size_t below_high = left_under(high);
  EXPECT_EQ(left_under(high + 1), below_high);  // the one at high takes no room below it
  EXPECT_EQ(left_under(high + 2), below_high + 1);
  const int extra = ::dup(STDERR_FILENO);
  EXPECT_EQ(left_under(high), below_high - 1);
  ::close(extra);
  ::close(high);
  EXPECT_EQ(left_under(high + 1), below_high + 1);
  EXPECT_EQ(left_under(3), 0u);  // the standard three fill it
}

}  // namespace
}  // namespace daxl::cli
