// The program loads as few shared libraries as it can: each costs every run
// its loading and symbol resolution. ICU and libstdc++ are linked in whatever
// the build type; libcrypto and libsodium stay shared so that security updates
// reach them, and libcurl is loaded only when a record is fetched.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "daxl/testing/run.hpp"

namespace daxl::cli {
namespace {

std::vector<std::string> needed_libraries(const std::string& program) {
  const testing::RunResult dynamic = testing::run_program("readelf", {"--dynamic", program});
  EXPECT_EQ(dynamic.status, 0) << dynamic.err;
  static const std::regex NEEDED(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  std::vector<std::string> libraries;
  for (std::sregex_iterator it(dynamic.out.begin(), dynamic.out.end(), NEEDED), end; it != end; ++it)
    libraries.push_back((*it)[1]);
  return libraries;
}

TEST(Linkage, ProgramNeedsOnlyLibcryptoLibsodiumAndTheCLibrary) {
  if (!DAXL_STATIC_LIBSTDCXX) GTEST_SKIP() << "sanitized builds link libstdc++ as usual";
  static const std::regex ALLOWED(
      R"(libcrypto\.so\.\d+|libsodium\.so\.\d+|libc\.so\.6|libm\.so\.6|ld-linux-[\w-]+\.so\.\d+)");
  const std::vector<std::string> libraries = needed_libraries(DAXL_BINARY);
  EXPECT_NE(std::find(libraries.begin(), libraries.end(), "libc.so.6"), libraries.end()) << "readelf misread";
  for (const std::string& library : libraries) EXPECT_TRUE(std::regex_match(library, ALLOWED)) << library;
}

}  // namespace
}  // namespace daxl::cli
