#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace daxl::cli {

// Certificates already read (a --cacert file), used as they are: the file is
// never opened again, so the bytes checked are the bytes trusted.
struct PemCertificates {
  std::string text;
};

// A PEM file or a hashed directory of them (the program's own roots), which
// OpenSSL reads as each connection needs.
struct RootsLocation {
  std::string path;
};

using TrustedRoots = std::variant<RootsLocation, PemCertificates>;

// The roots that --cacert chooses. A file given (`cacert`) is read now and
// once, as read_ca_file reads it, so that a bad one ends the command before
// anything is fetched and TLS trusts the very bytes checked. The function
// returned gives the roots as a client is made: that file's certificates,
// else the program's own (trusted_roots_path), looked for only then. Throws
// as read_ca_file; the function returned throws as trusted_roots_path.
std::function<TrustedRoots()> choose_trusted_roots(const std::optional<std::string>& cacert);

// Where the program's trusted roots are, found from the program's own
// location: share/daxl/ beside the bin/ it is installed in, or data/ beside it
// in the build tree. The hashed directory trusted-roots.d, made from
// trusted-roots.pem at build and install time and holding exactly its
// certificates, is preferred: OpenSSL then reads only the roots a connection
// needs instead of parsing the whole bundle. Throws SystemFailure when
// neither exists.
std::string trusted_roots_path();

// Reads a certificate file given in place of the program's roots (a PEM
// file, as from --cacert) once, and checks it before anything is fetched;
// returns its bytes, which are then what TLS trusts, so that a pipe or a FIFO
// serves as well as a regular file. Throws SystemFailure when it cannot be
// read, ValueFailure when it is larger than MAX_CA_FILE_BYTES or holds no PEM
// certificate.
std::string read_ca_file(const std::string& path);

// A system bundle holds a few hundred certificates in a few hundred KiB.
inline constexpr std::size_t MAX_CA_FILE_BYTES = 16 * 1024 * 1024;

// The same search from the directory a program is in.
std::string find_trusted_roots(const std::filesystem::path& program_directory);

}  // namespace daxl::cli
