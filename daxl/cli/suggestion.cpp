/*
 * Suggests the closest known name for a mistyped one, by edit distance over bytes.
 */
#include "daxl/cli/suggestion.hpp"

#include <algorithm>
#include <numeric>

namespace daxl::cli {
namespace {

// Levenshtein distance: insertions, deletions and substitutions of bytes.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  // One row of the distance table: row[j] starts as j, the cost of building b's first j bytes from
  // nothing; diagonal holds the previous row's row[j-1].
  std::iota(row.begin(), row.end(), 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::optional<std::string> nearest(std::string_view typed, const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  // Exclusive limit: a 6-byte name gives max(2, 2) + 1 = 3, so at most 2 edits; 12 bytes allow 4.
  // Ties keep the earlier candidate, and none close enough gives nullopt.
  std::size_t best_distance = std::max<std::size_t>(2, typed.size() / 3) + 1;
  for (const std::string& candidate : candidates) {
    const std::size_t distance = edit_distance(typed, candidate);
    if (distance < best_distance) {
      best_distance = distance;
      best = candidate;
    }
  }
  return best;
}

}  // namespace daxl::cli
