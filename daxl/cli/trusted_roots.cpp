/*
 * Finds the trusted-root certificates from the program's own path: trusted_roots_path reads the
 * executable's location from /proc/self/exe and passes its directory to find_trusted_roots, which
 * checks each location in turn.
 */
#include "daxl/cli/trusted_roots.hpp"

#include <filesystem>
#include <string_view>

#include "daxl/core/failure.hpp"

namespace daxl::cli {
namespace {

// Relative to the program's directory: installed first, then the build tree.
constexpr std::string_view TRUSTED_ROOTS_LOCATIONS[] = {"../share/daxl", "data"};
constexpr std::string_view HASHED_DIRECTORY = "trusted-roots.d";
constexpr std::string_view BUNDLE = "trusted-roots.pem";

}  // namespace

std::string trusted_roots_path() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw SystemFailure("cannot find the program's own location: " + error.message());
  return find_trusted_roots(program.parent_path());
}

std::string find_trusted_roots(const std::filesystem::path& program_directory) {
  std::error_code error;
  std::string tried;
  // The order matters: the installed location wins over the build tree when both exist. Within one
  // location, the hashed directory wins over the bundle.
  for (const std::string_view relative : TRUSTED_ROOTS_LOCATIONS) {
    const std::filesystem::path location = (program_directory / relative).lexically_normal();
    // A location that cannot be examined counts as absent, and the search moves on.
    if (std::filesystem::is_directory(location / HASHED_DIRECTORY, error)) return (location / HASHED_DIRECTORY).string();
    if (std::filesystem::is_regular_file(location / BUNDLE, error)) return (location / BUNDLE).string();
    // Only the bundle paths are listed in the message. For a program in /opt/bin it reads
    // "/opt/share/daxl/trusted-roots.pem or /opt/bin/data/trusted-roots.pem".
    tried += (tried.empty() ? "" : " or ") + (location / BUNDLE).string();
  }
  throw SystemFailure("trusted-root file not found: no " + tried);
}

}  // namespace daxl::cli
