#include "daxl/cli/trusted_roots.hpp"

#include <gtest/gtest.h>

#include "daxl/testing/run.hpp"

namespace daxl::cli {
namespace {

// The test binary sits beside the program in the build tree, so it finds the
// build tree's copy of the project's file. The installed layout is covered by
// the verify-url tests, which run an installed copy.
TEST(TrustedRoots, FoundBesideTheProgramInTheBuildTree) {
  const std::string path = trusted_roots_path();
  EXPECT_EQ(path, std::string(DAXL_BUILD_DIR) + "/data/trusted-roots.pem");
  const std::string roots = testing::read_text(path);
  EXPECT_EQ(roots, testing::read_text(testing::source_path("data/trusted-roots.pem")));
  EXPECT_TRUE(roots.starts_with("-----BEGIN CERTIFICATE-----\n"));
}

}  // namespace
}  // namespace daxl::cli
