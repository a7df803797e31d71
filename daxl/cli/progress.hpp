#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace daxl::cli {

// When the progress line of a long hash appears and how often it is redrawn.
struct ProgressTiming {
  std::chrono::milliseconds delay{1000};    // hashing that ends sooner shows nothing
  std::chrono::milliseconds interval{200};  // a few redraws a second
};

// The progress line of a long hash on a terminal: bytes hashed, the total and
// percentage when the size is known, the rate and the time left, redrawn in
// place. The line is erased when the object goes (the hash ended or failed)
// and on Ctrl-C, so nothing else is ever written beside it.
class HashProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // Draws on `fd`, which the caller has found to be a terminal.
  explicit HashProgress(int fd, ProgressTiming timing = {}, Clock::time_point start = Clock::now());
  ~HashProgress();
  HashProgress(const HashProgress&) = delete;
  HashProgress& operator=(const HashProgress&) = delete;

  // Told the bytes hashed so far and the total when it is known, at `now`.
  void observe(std::uint64_t hashed, std::optional<std::uint64_t> total, Clock::time_point now = Clock::now());

 private:
  int fd_;
  ProgressTiming timing_;
  Clock::time_point start_;
  std::optional<Clock::time_point> drawn_at_;
  bool handles_interrupt_ = false;  // Ctrl-C erases the line before it ends the run
};

// The progress line's text for `hashed` bytes after `elapsed`.
std::string progress_text(std::uint64_t hashed, std::optional<std::uint64_t> total,
                          std::chrono::steady_clock::duration elapsed);

}  // namespace daxl::cli
