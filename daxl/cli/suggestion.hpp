#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daxl::cli {

// The candidate nearest to a mistyped name (fewest edits), when one is close
// enough to be what was meant: within a third of the name's length, and at
// least within two edits.
std::optional<std::string> nearest(std::string_view typed, const std::vector<std::string>& candidates);

}  // namespace daxl::cli
