/*
 * Sets each given variable with setenv, overwriting any value, after saving its earlier value or
 * its absence; the destructor puts each saved value back or unsets the variable.
 */
#include "daxl/testing/environment.hpp"

#include <cstdlib>

namespace daxl::testing {

EnvironmentOverride::EnvironmentOverride(const std::vector<std::pair<std::string, std::string>>& variables) {
  for (const auto& [name, value] : variables) {
    const char* old = std::getenv(name.c_str());
    // A variable that was unset is saved as nullopt, so the destructor unsets it rather than
    // leaving it set to an empty string.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

EnvironmentOverride::~EnvironmentOverride() {
  for (const auto& [name, old] : saved_) old ? ::setenv(name.c_str(), old->c_str(), 1) : ::unsetenv(name.c_str());
}

}  // namespace daxl::testing
