/*
 * Turns sizes and durations into short text for people, using std::to_string or snprintf into
 * fixed 32-byte buffers.
 */
#include "daxl/core/quantity_text.hpp"

#include <cstdio>
#include <iterator>

namespace daxl {

std::string exact_size_text(std::size_t bytes) {
  constexpr std::size_t KIB = 1024, MIB = 1024 * 1024;
  const std::string exact = std::to_string(bytes) + " bytes";
  // MiB is tried before KiB, so 2097152 gives "2 MiB (2097152 bytes)"; a size that is not a whole
  // multiple stays in bytes.
  if (bytes >= MIB && bytes % MIB == 0) return std::to_string(bytes / MIB) + " MiB (" + exact + ")";
  if (bytes >= KIB && bytes % KIB == 0) return std::to_string(bytes / KIB) + " KiB (" + exact + ")";
  return exact;
}

std::string rounded_size_text(double bytes) {
  constexpr const char* UNITS[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  // Division stops at TiB however large the size; e.g. 1610612736 is divided three times, giving
  // "1.5 GiB".
  while (bytes >= 1024 && unit + 1 < std::size(UNITS)) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, UNITS[unit]);
  return text;
}

std::string seconds_text(std::chrono::seconds duration) {
  const auto count = duration.count();
  return std::to_string(count) + (count == 1 ? " second" : " seconds");
}

std::string clock_text(double seconds) {
  // Adding 0.5 before truncating rounds non-negative input half up: 244.5 gives 245, shown as
  // "4:05".
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace daxl
