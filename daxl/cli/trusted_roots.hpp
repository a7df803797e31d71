#pragma once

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

// The same search from the directory a program is in.
std::string find_trusted_roots(const std::filesystem::path& program_directory);

}  // namespace daxl::cli
