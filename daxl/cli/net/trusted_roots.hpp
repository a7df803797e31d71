#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace daxl::cli {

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
