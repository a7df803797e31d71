/*
 * Checks that require_icu_success lets ICU's success and warning codes pass without throwing, and
 * turns each failure code into a SystemFailure worded "ICU cannot <action>: <ICU's error name>".
 */
#include "daxl/core/icu.hpp"

#include <gtest/gtest.h>

#include "daxl/core/failure.hpp"

namespace daxl {
namespace {

TEST(Icu, FailuresAreSystemFailuresNamingIcusError) {
  const struct {
    UErrorCode status;
    const char* description;  // nullptr: no failure
  } cases[] = {
      {U_ZERO_ERROR, nullptr},
      {U_USING_DEFAULT_WARNING, nullptr},  // a warning: ICU went on
      {U_FILE_ACCESS_ERROR, "ICU cannot open it: U_FILE_ACCESS_ERROR"},
      {U_MISSING_RESOURCE_ERROR, "ICU cannot open it: U_MISSING_RESOURCE_ERROR"},
      {U_MEMORY_ALLOCATION_ERROR, "ICU cannot open it: U_MEMORY_ALLOCATION_ERROR"},
  };
  for (const auto& c : cases) {
    if (!c.description) {
      EXPECT_NO_THROW(require_icu_success(c.status, "open it")) << u_errorName(c.status);
      continue;
    }
    try {
      require_icu_success(c.status, "open it");
      // Reached only when nothing was thrown; an exception of any other type leaves the loop and
      // fails the test.
      ADD_FAILURE() << "no failure for " << u_errorName(c.status);
    } catch (const SystemFailure& failure) {
      EXPECT_EQ(failure.description().text(), c.description);
    }
  }
}

}  // namespace
}  // namespace daxl
