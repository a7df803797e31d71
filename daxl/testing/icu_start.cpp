// The tests call the core directly, so they hand ICU its data package before
// the first test, as the program does first thing.
#include <gtest/gtest.h>

#include "daxl/core/icu.hpp"

namespace daxl::testing {
namespace {

class IcuStart : public ::testing::Environment {
 public:
  void SetUp() override { start_icu(); }
};

const ::testing::Environment* const ICU_START = ::testing::AddGlobalTestEnvironment(new IcuStart);

}  // namespace
}  // namespace daxl::testing
