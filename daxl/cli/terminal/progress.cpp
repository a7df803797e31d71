#include "daxl/cli/terminal/progress.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "daxl/cli/base/signal_mask.hpp"
#include "daxl/cli/terminal/output.hpp"

namespace daxl::cli {
namespace {

// Back to the start of the line, then clear to its end: daxl's own terminal
// sequences, written as they are.
constexpr std::string_view LINE_START = "\r";
constexpr std::string_view CLEAR_TO_END = "\x1b[K";
constexpr char ERASE_LINE[] = "\r\x1b[K";

// Shared with the signal handlers, which run on the thread that draws (every
// other thread blocks the signals): plain flags, as handlers may touch no more.
volatile std::sig_atomic_t shown_on = -1;   // the descriptor whose cursor row holds the line, or -1
volatile std::sig_atomic_t redraw_due = 0;  // draw at the next observation, not after the interval
// How long Ctrl-Z kept the process stopped, which the elapsed time leaves
// out: a rate over time stopped would be too low. Lock-free, so a handler may
// add to it.
std::atomic<std::int64_t> stopped_nanoseconds{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

std::int64_t monotonic_nanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe, and steady_clock's own clock on Linux
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool in_foreground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

// Async-signal-safe: takes the line off the screen, writing only while this
// process owns the terminal; a line left behind in the background is no
// longer under the cursor, which has moved on, so it is let go either way.
void erase_shown_line() {
  const int fd = shown_on;
  shown_on = -1;
  if (fd >= 0 && in_foreground(fd)) static_cast<void>(::write(fd, ERASE_LINE, sizeof ERASE_LINE - 1));
}

void take_default_action(int signal) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
}

// Ctrl-C, Ctrl-\, SIGTERM: erase the line, then end as the signal would have
// (it is raised again, and delivered once the handler returns).
extern "C" void erase_and_end(int signal) {
  erase_shown_line();
  take_default_action(signal);
  ::raise(signal);
}

// Ctrl-Z: erase the line, then stop as the signal would have; once continued,
// the handler is back and the next observation redraws the line if this
// process is in the foreground then.
extern "C" void erase_and_stop(int signal) {
  const int saved_errno = errno;
  erase_shown_line();
  struct sigaction ours {};
  ::sigaction(signal, nullptr, &ours);
  take_default_action(signal);
  sigset_t just_this;
  ::sigemptyset(&just_this);
  ::sigaddset(&just_this, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  const std::int64_t stopped_at = monotonic_nanoseconds();
  ::raise(signal);  // stopped here until SIGCONT
  stopped_nanoseconds += monotonic_nanoseconds() - stopped_at;
  ::sigaction(signal, &ours, nullptr);
  redraw_due = 1;
  errno = saved_errno;
}

// The terminal was resized: erase the line drawn for the old width; the next
// observation draws it for the new one.
extern "C" void erase_for_new_width(int) {
  const int saved_errno = errno;
  erase_shown_line();
  redraw_due = 1;
  errno = saved_errno;
}

using SignalHandler = void (*)(int);
constexpr struct {
  int signal;
  SignalHandler handler;
} HANDLED_SIGNALS[] = {
    {SIGINT, erase_and_end},   {SIGQUIT, erase_and_end},        {SIGTERM, erase_and_end},
    {SIGTSTP, erase_and_stop}, {SIGWINCH, erase_for_new_width},
};
struct sigaction previous_actions[std::size(HANDLED_SIGNALS)];

// The handled signals are held back while the line is drawn or erased, so
// that a handler finds it either on the screen or not, never half-written,
// and a stop never comes between looking at the terminal and writing to it.
SignalsHeld hold_handled_signals() { return SignalsHeld{SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGWINCH}; }

}  // namespace

TerminalState terminal_state(int fd) { return {in_foreground(fd), static_cast<int>(terminal_columns(fd).value_or(0))}; }

std::unique_ptr<TerminalProgress> progress_on_terminal(int fd, bool requested) {
  // A "dumb" terminal cannot redraw a line in place.
  const char* terminal = std::getenv("TERM");
  if (!requested || !::isatty(fd) || (terminal && std::string_view(terminal) == "dumb")) return nullptr;
  return std::make_unique<TerminalProgress>(fd);
}

TerminalProgress::TerminalProgress(int fd, ProgressTiming timing, Clock::time_point start, Probe probe)
    : fd_(fd), timing_(timing), start_(start), probe_(std::move(probe)) {
  shown_on = -1;
  stopped_nanoseconds = 0;
  redraw_due = 0;
  for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i) {
    ::sigaction(HANDLED_SIGNALS[i].signal, nullptr, &previous_actions[i]);
    // An ignored signal stays ignored (Ctrl-C in a background job of a
    // script, under nohup), and one handled elsewhere stays so.
    if (previous_actions[i].sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = HANDLED_SIGNALS[i].handler;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(HANDLED_SIGNALS[i].signal, &action, nullptr);
  }
}

TerminalProgress::~TerminalProgress() {
  const SignalsHeld held = hold_handled_signals();
  if (shown_on >= 0 && probe_(fd_).foreground) static_cast<void>(write_all(fd_, ERASE_LINE));
  shown_on = -1;
  // Restored while the signals are held: one that came meanwhile then acts
  // as it would have without the line.
  for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i)
    if (previous_actions[i].sa_handler == SIG_DFL)
      ::sigaction(HANDLED_SIGNALS[i].signal, &previous_actions[i], nullptr);
}

void TerminalProgress::observe(const Text& text, Clock::time_point now) {
  if (now - start_ < timing_.delay) return;
  if (checked_at_ && now - *checked_at_ < timing_.interval && !redraw_due) return;
  checked_at_ = now;
  const SignalsHeld held = hold_handled_signals();
  redraw_due = 0;
  const TerminalState terminal = probe_(fd_);
  if (!terminal.foreground) {
    shown_on = -1;  // the cursor has moved on: a line left there is not this one to erase
    return;
  }
  if (terminal.columns < PROGRESS_MIN_COLUMNS) {
    if (shown_on >= 0) static_cast<void>(write_all(fd_, ERASE_LINE));
    shown_on = -1;
    return;
  }
  std::string line(LINE_START);
  const auto working = now - start_ - std::chrono::nanoseconds(stopped_nanoseconds.load());
  line += text(working, static_cast<std::size_t>(terminal.columns) - 1);
  line += CLEAR_TO_END;
  static_cast<void>(write_all(fd_, line));
  shown_on = fd_;
}

void TerminalProgress::erase() {
  const SignalsHeld held = hold_handled_signals();
  if (shown_on >= 0 && probe_(fd_).foreground) static_cast<void>(write_all(fd_, ERASE_LINE));
  shown_on = -1;
  redraw_due = 1;
}

}  // namespace daxl::cli
