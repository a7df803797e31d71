#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// The texts that progress lines show, apart from the machinery that draws
// them: all ASCII, so that a byte is a column.
namespace daxl::cli {

// The leading `parts` whose joined width is at most `max_width`: a progress
// line drops its trailing parts, from the last, until it fits.
std::string fitted_parts(const std::vector<std::string>& parts, std::size_t max_width);

// The text of a hash's progress line for `hashed` bytes after `elapsed`, at most
// `max_width` columns: the trailing parts (time left, rate, total) are left
// out, from the last, until it fits. Its first part ("hashing the asset:
// 1.0 GiB") takes at most 33 columns, so a terminal of PROGRESS_MIN_COLUMNS
// always shows it.
std::string hash_progress_text(std::uint64_t hashed, std::optional<std::uint64_t> total,
                               std::chrono::steady_clock::duration elapsed,
                               std::size_t max_width = std::numeric_limits<std::size_t>::max());

}  // namespace daxl::cli
