// The tests call the core directly, so they hand ICU its data package and
// start libsodium before the first test, as the program does first thing.
#include <gtest/gtest.h>

#include "daxl/core/crypto.hpp"
#include "daxl/core/icu.hpp"

namespace daxl::testing {
namespace {

class LibraryStart : public ::testing::Environment {
 public:
  void SetUp() override {
    start_icu();
    start_signature_library();
  }
};

const ::testing::Environment* const LIBRARY_START = ::testing::AddGlobalTestEnvironment(new LibraryStart);

}  // namespace
}  // namespace daxl::testing
