#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// Sizes and durations as daxl writes them for people, in one place so that
// every message and progress line words them alike.
namespace daxl {

// A bound's exact size: "1 MiB (1048576 bytes)", "100 bytes".
std::string exact_size_text(std::size_t bytes);

// A size rounded to one decimal in the largest binary unit it reaches:
// "512 B", "1.5 GiB".
std::string rounded_size_text(double bytes);

// A whole number of seconds: "1 second", "60 seconds".
std::string seconds_text(std::chrono::seconds duration);

// A duration rounded to the second as a clock shows it: "4:05", "1:02:03".
std::string clock_text(double seconds);

}  // namespace daxl
