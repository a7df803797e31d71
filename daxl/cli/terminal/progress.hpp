#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace daxl::cli {

// A terminal narrower than this gets no progress line: fitted to it, the
// line would say too little.
constexpr int PROGRESS_MIN_COLUMNS = 40;

// When a progress line appears and how often it is redrawn.
struct ProgressTiming {
  std::chrono::milliseconds delay{1000};    // work that ends sooner shows nothing
  std::chrono::milliseconds interval{200};  // a few redraws a second
};

// What the progress line needs to know of its terminal before each draw.
struct TerminalState {
  bool foreground = false;  // this process is in the terminal's foreground process group
  int columns = 0;          // the terminal's width; 0 when it does not say
};

// The state of the terminal on `fd` now (tcgetpgrp, TIOCGWINSZ); not in the
// foreground when `fd` is not this process's controlling terminal.
TerminalState terminal_state(int fd);

// A progress line on a terminal, for work that may take long (hashing an
// asset, a batch of requests): redrawn in place with the text that its owner
// gives, fitted to the terminal's width, short of its last column, so that it
// never wraps. It is drawn only while this process is in the terminal's
// foreground process group and the terminal has PROGRESS_MIN_COLUMNS or more,
// so in the background it writes nothing. It is erased when the object goes
// (the work ended or failed); on Ctrl-C, Ctrl-\ and SIGTERM, which then end
// the process as they would have; on Ctrl-Z, which then stops it (the line
// comes back once it runs in the foreground again; the time it stays stopped
// is left out of the elapsed time that its owner's text is given); and when
// the terminal is resized (redrawn at the new width).
//
// REQUIRES: one object at a time; observe() and erase() are called on the
// thread that created it, and every other thread blocks the signals above
// (see thread_without_signals), since their handlers are installed for the
// object's lifetime. Only signals left at their default action are handled:
// a run started with Ctrl-C ignored keeps ignoring it.
class TerminalProgress {
 public:
  using Clock = std::chrono::steady_clock;
  // Asked before each draw; a seam for tests, which draw on a pipe.
  using Probe = std::function<TerminalState(int fd)>;
  // The line's text after `elapsed`, at most `max_width` columns wide.
  using Text = std::function<std::string(Clock::duration elapsed, std::size_t max_width)>;

  // Draws on `fd`, which the caller has found to be a terminal.
  explicit TerminalProgress(int fd, ProgressTiming timing = {}, Clock::time_point start = Clock::now(),
                            Probe probe = terminal_state);
  ~TerminalProgress();
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // Told how the work stands at `now`: draws `text` once the delay has
  // passed, at most once an interval (sooner after erase()).
  void observe(const Text& text, Clock::time_point now = Clock::now());

  // Takes the line off the screen, so that other output can be written on
  // the terminal; the next observation draws it again.
  void erase();

 private:
  int fd_;
  ProgressTiming timing_;
  Clock::time_point start_;
  Probe probe_;
  std::optional<Clock::time_point> checked_at_;  // the last look at the terminal
};

// The progress line on `fd` (standard error) when one may be shown: it is
// `requested` (no --no-progress) and `fd` is a terminal that can redraw a
// line in place (TERM is not "dumb"); else null. Whether it is drawn at a
// given moment (foreground, width) is then decided before each draw.
std::unique_ptr<TerminalProgress> progress_on_terminal(int fd, bool requested);

}  // namespace daxl::cli
