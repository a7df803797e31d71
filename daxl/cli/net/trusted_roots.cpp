#include "daxl/cli/net/trusted_roots.hpp"

#include <filesystem>
#include <string_view>

#include "daxl/core/failure.hpp"
#include "daxl/core/file.hpp"

namespace daxl::cli {
namespace {

// Relative to the program's directory: installed first, then the build tree.
constexpr std::string_view TRUSTED_ROOTS_LOCATIONS[] = {"../share/daxl", "data"};
constexpr std::string_view HASHED_DIRECTORY = "trusted-roots.d";
constexpr std::string_view BUNDLE = "trusted-roots.pem";
constexpr std::string_view PEM_BEGIN = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view PEM_END = "-----END CERTIFICATE-----";

}  // namespace

std::string trusted_roots_path() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw SystemFailure("cannot find the program's own location: " + own(error.message()));
  return find_trusted_roots(program.parent_path());
}

std::string read_ca_file(const std::string& path) {
  std::string text = read_file(path, {MAX_CA_FILE_BYTES, "a certificate file"});
  // libcurl would take a file without certificates and fail only at the
  // handshake, with a reason that does not name the file.
  const std::size_t begin = text.find(PEM_BEGIN);
  if (begin == std::string::npos || text.find(PEM_END, begin) == std::string::npos)
    throw ValueFailure("--cacert: " + quoted_path(path) + " holds no PEM certificate");
  return text;
}

std::function<TrustedRoots()> choose_trusted_roots(const std::optional<std::string>& cacert) {
  if (!cacert) return [] { return TrustedRoots(RootsLocation{trusted_roots_path()}); };
  return [certificates = PemCertificates{read_ca_file(*cacert)}] { return TrustedRoots(certificates); };
}

std::string find_trusted_roots(const std::filesystem::path& program_directory) {
  std::error_code error;
  std::string tried;
  for (const std::string_view relative : TRUSTED_ROOTS_LOCATIONS) {
    const std::filesystem::path location = (program_directory / relative).lexically_normal();
    if (std::filesystem::is_directory(location / HASHED_DIRECTORY, error))
      return (location / HASHED_DIRECTORY).string();
    if (std::filesystem::is_regular_file(location / BUNDLE, error)) return (location / BUNDLE).string();
    tried += (tried.empty() ? "" : " or ") + (location / BUNDLE).string();
  }
  // A copied program without its data: say where the roots go, and the way
  // around them.
  throw SystemFailure("trusted-root file not found: no " + quote(tried) +
                      "; keep share/daxl/ beside the program's bin/ folder as installed, or give --cacert FILE to "
                      "trust the certificates of a PEM file instead");
}

}  // namespace daxl::cli
