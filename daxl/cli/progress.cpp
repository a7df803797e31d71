#include "daxl/cli/progress.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string_view>

namespace daxl::cli {
namespace {

// Back to the start of the line, then clear to its end: daxl's own terminal
// sequences, written as they are.
constexpr std::string_view LINE_START = "\r";
constexpr std::string_view CLEAR_TO_END = "\x1b[K";
constexpr char ERASE_LINE[] = "\r\x1b[K";

// The descriptor showing a progress line, for the Ctrl-C handler; -1 when none.
volatile std::sig_atomic_t drawn_on = -1;
struct sigaction previous_interrupt {};

// Async-signal-safe: erase the line, then die of the signal as before.
extern "C" void erase_and_reraise(int signal) {
  if (drawn_on >= 0) static_cast<void>(::write(drawn_on, ERASE_LINE, sizeof ERASE_LINE - 1));
  ::sigaction(signal, &previous_interrupt, nullptr);
  ::raise(signal);
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written <= 0) return;  // a progress line that cannot be shown is no failure
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string size_text(double bytes) {
  constexpr const char* UNITS[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < std::size(UNITS)) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, UNITS[unit]);
  return text;
}

std::string duration_text(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace

std::string progress_text(std::uint64_t hashed, std::optional<std::uint64_t> total,
                          std::chrono::steady_clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = seconds > 0 ? static_cast<double>(hashed) / seconds : 0;
  std::string text = "hashing the asset: " + size_text(static_cast<double>(hashed));
  if (total && *total >= hashed && *total > 0) {
    text += " of " + size_text(static_cast<double>(*total)) + " (" + std::to_string(hashed * 100 / *total) + "%)";
  }
  text += ", " + size_text(rate) + "/s";
  if (total && *total >= hashed && rate > 0)
    text += ", " + duration_text(static_cast<double>(*total - hashed) / rate) + " left";
  return text;
}

HashProgress::HashProgress(int fd, ProgressTiming timing, Clock::time_point start)
    : fd_(fd), timing_(timing), start_(start) {}

HashProgress::~HashProgress() {
  if (!drawn_at_) return;
  write_all(fd_, ERASE_LINE);
  drawn_on = -1;
  if (handles_interrupt_) ::sigaction(SIGINT, &previous_interrupt, nullptr);
}

void HashProgress::observe(std::uint64_t hashed, std::optional<std::uint64_t> total, Clock::time_point now) {
  if (now - start_ < timing_.delay) return;
  if (drawn_at_ && now - *drawn_at_ < timing_.interval) return;
  if (!drawn_at_) {
    drawn_on = fd_;
    // A run started with Ctrl-C ignored (in the background, under nohup)
    // keeps ignoring it.
    ::sigaction(SIGINT, nullptr, &previous_interrupt);
    handles_interrupt_ = previous_interrupt.sa_handler != SIG_IGN;
    if (handles_interrupt_) {
      struct sigaction interrupt {};
      interrupt.sa_handler = erase_and_reraise;
      ::sigemptyset(&interrupt.sa_mask);
      ::sigaction(SIGINT, &interrupt, nullptr);
    }
  }
  drawn_at_ = now;
  std::string line(LINE_START);
  line += progress_text(hashed, total, now - start_);
  line += CLEAR_TO_END;
  write_all(fd_, line);
}

}  // namespace daxl::cli
