#include "daxl/cli/net/trusted_roots.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "daxl/core/failure.hpp"
#include "daxl/testing/run.hpp"

namespace daxl::cli {
namespace {

// The test binary sits beside the program in the build tree, so it finds the
// build tree's copy of the project's file. The installed layout is covered by
// the verify-url tests, which run an installed copy.
TEST(TrustedRoots, FoundBesideTheProgramInTheBuildTree) {
  EXPECT_EQ(trusted_roots_path(), std::string(DAXL_BUILD_DIR) + "/data/trusted-roots.d");
}

// Installed beside bin/ first, then the build tree's data/; the hashed
// directory before the bundle it is made from, which stands in when it is
// missing; and a failure naming where it looked when neither is there.
TEST(TrustedRoots, SearchOrderFallbackAndFailure) {
  const std::filesystem::path root = std::filesystem::path(testing::temp_file("roots/placeholder", "")).parent_path();
  const std::filesystem::path bin = root / "bin";
  std::filesystem::create_directories(bin);
  const auto roots = [&](const char* relative) { return (root / relative).lexically_normal().string(); };
  try {
    find_trusted_roots(bin);
    ADD_FAILURE() << "no failure";
  } catch (const SystemFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "trusted-root file not found: no " + roots("share/daxl/trusted-roots.pem") +
                                               " or " + roots("bin/data/trusted-roots.pem") +
                                               "; keep share/daxl/ beside the program's bin/ folder as installed, or "
                                               "give --cacert FILE to trust the certificates of a PEM file instead");
  }
  testing::temp_file("roots/bin/data/trusted-roots.pem", "build tree");
  EXPECT_EQ(find_trusted_roots(bin), roots("bin/data/trusted-roots.pem"));
  std::filesystem::create_directories(bin / "data/trusted-roots.d");
  EXPECT_EQ(find_trusted_roots(bin), roots("bin/data/trusted-roots.d"));
  testing::temp_file("roots/share/daxl/trusted-roots.pem", "installed");
  EXPECT_EQ(find_trusted_roots(bin), roots("share/daxl/trusted-roots.pem"));
  std::filesystem::create_directories(root / "share/daxl/trusted-roots.d");
  EXPECT_EQ(find_trusted_roots(bin), roots("share/daxl/trusted-roots.d"));
}

// The hashed directory holds exactly the bundle's certificates: its files, in
// order, are the bundle's certificate blocks, and each has its hash name.
TEST(TrustedRoots, HashedDirectoryHoldsExactlyTheBundle) {
  std::string certificates;
  bool inside = false;
  std::istringstream bundle(testing::read_text(testing::source_path("data/trusted-roots.pem")));
  for (std::string line; std::getline(bundle, line);) {
    inside = inside || line == "-----BEGIN CERTIFICATE-----";
    if (inside) certificates += line + "\n";
    inside = inside && line != "-----END CERTIFICATE-----";
  }
  std::vector<std::filesystem::path> files, hash_names;
  for (const auto& entry : std::filesystem::directory_iterator(trusted_roots_path()))
    (entry.is_symlink() ? hash_names : files).push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::string joined;
  for (const auto& file : files) joined += testing::read_text(file.string());
  EXPECT_EQ(joined, certificates);
  EXPECT_EQ(hash_names.size(), files.size());
  EXPECT_GT(files.size(), 100U);
}

}  // namespace
}  // namespace daxl::cli
