#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace daxl::testing {

// Sets environment variables for one test, for the process and the programs
// it starts, and restores them when it goes.
class EnvironmentOverride {
 public:
  explicit EnvironmentOverride(const std::vector<std::pair<std::string, std::string>>& variables);
  ~EnvironmentOverride();
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace daxl::testing
