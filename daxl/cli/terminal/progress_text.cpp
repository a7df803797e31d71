/*
 * Builds a hashing progress line from ordered parts (bytes hashed, then total and percent, rate,
 * time left), and fitted_parts joins them from the first while they fit the width. The total and
 * time-left parts appear only when a total is known and not below the bytes hashed.
 */
#include "daxl/cli/terminal/progress_text.hpp"

#include "daxl/core/quantity_text.hpp"

namespace daxl::cli {

std::string fitted_parts(const std::vector<std::string>& parts, std::size_t max_width) {
  std::string text;
  for (const std::string& part : parts) {
    // Stops at the first part that does not fit rather than skipping it, so a line only ever loses
    // parts from its end.
    if (text.size() + part.size() > max_width) break;
    text += part;
  }
  return text;
}

std::string hash_progress_text(std::uint64_t hashed, std::optional<std::uint64_t> total,
                               std::chrono::steady_clock::duration elapsed, std::size_t max_width) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // Zero elapsed time gives a rate of 0, which also drops the time-left part below.
  const double rate = seconds > 0 ? static_cast<double>(hashed) / seconds : 0;
  const bool within_total = total && *total >= hashed;
  // In the order shown.
  std::vector<std::string> parts = {"hashing the asset: " + rounded_size_text(static_cast<double>(hashed))};
  // The nonzero check guards the division. For example, 512 of 2048 bytes shows "(25%)".
  if (within_total && *total > 0)
    parts.push_back(" of " + rounded_size_text(static_cast<double>(*total)) + " (" +
                    std::to_string(hashed * 100 / *total) + "%)");
  parts.push_back(", " + rounded_size_text(rate) + "/s");
  // Needing within_total keeps *total - hashed from wrapping below zero.
  if (within_total && rate > 0)
    parts.push_back(", " + clock_text(static_cast<double>(*total - hashed) / rate) + " left");
  return fitted_parts(parts, max_width);
}

}  // namespace daxl::cli
