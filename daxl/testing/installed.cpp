/*
 * Installs the build into a temporary prefix, replaces the installed trusted-root file with the
 * given one, runs scripts/hash-roots on it, and returns the installed binary's path; each failed
 * step throws std::runtime_error.
 */
#include "daxl/testing/installed.hpp"

#include <filesystem>
#include <stdexcept>

#include "daxl/testing/run.hpp"

namespace daxl::testing {

std::string install_daxl(const std::string& name, const std::string& trusted_roots) {
  // temp_file creates the folder `name` by writing an empty marker file in it, and that file's
  // parent is the prefix.
  const std::filesystem::path prefix = std::filesystem::path(temp_file(name + "/.prefix", "")).parent_path();
  const RunResult installed = run_program(DAXL_CMAKE, {"--install", DAXL_BUILD_DIR, "--prefix", prefix.string()});
  if (installed.status != 0) throw std::runtime_error("cmake --install failed: " + installed.err);
  const std::filesystem::path roots = prefix / "share/daxl/trusted-roots.pem";
  if (!std::filesystem::is_regular_file(roots)) throw std::runtime_error("no trusted-root file installed");
  std::filesystem::copy_file(trusted_roots, roots, std::filesystem::copy_options::overwrite_existing);
  // This runs after the copy, so hash-roots reads the replaced roots file.
  const RunResult hashed = run_program(source_path("scripts/hash-roots"),
                                       {roots.string(), (prefix / "share/daxl/trusted-roots.d").string()});
  if (hashed.status != 0) throw std::runtime_error("hash-roots failed: " + hashed.err);
  return (prefix / "bin/daxl").string();
}

}  // namespace daxl::testing
