#pragma once

#include <string>

namespace daxl::testing {

// Installs the built program with "cmake --install" into a fresh temporary
// prefix named `name`, puts `trusted_roots` in place of the installed
// trusted-root file, and returns the installed program's path.
std::string install_daxl(const std::string& name, const std::string& trusted_roots);

}  // namespace daxl::testing
