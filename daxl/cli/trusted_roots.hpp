#pragma once

#include <string>

namespace daxl::cli {

// Path of the trusted-root file that ships with the program, found from the
// program's own location: share/daxl/ beside the bin/ it is installed in, or
// data/ beside it in the build tree. Throws SystemFailure when neither exists.
std::string trusted_roots_path();

}  // namespace daxl::cli
