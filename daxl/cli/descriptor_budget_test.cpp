#include "daxl/cli/descriptor_budget.hpp"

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

// What is left is the soft limit less the descriptors open, counted afresh.
TEST(DescriptorBudget, LeftIsTheLimitLessThoseOpen) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_NE(saved.rlim_cur, RLIM_INFINITY);
  const std::size_t open = saved.rlim_cur - descriptors_left();
  rlimit lowered = saved;
  lowered.rlim_cur = open + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const std::size_t ten = descriptors_left();
  const int extra = ::dup(STDERR_FILENO);
  const std::size_t nine = descriptors_left();
  ::close(extra);
  lowered.rlim_cur = open - 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const std::size_t none = descriptors_left();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(ten, 10u);
  EXPECT_EQ(nine, 9u);
  EXPECT_EQ(none, 0u);
}

}  // namespace
}  // namespace daxl::cli
