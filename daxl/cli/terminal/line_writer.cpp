#include "daxl/cli/terminal/line_writer.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

#include "daxl/cli/base/signal_mask.hpp"

namespace daxl::cli {
namespace {

using Clock = std::chrono::steady_clock;

// How often a write held inside a line looks for a signal.
constexpr int SIGNAL_LOOK_MS = 50;

// The next piece of `rest` to write: the whole lines that fit in PIPE_BUF
// bytes, else the first PIPE_BUF bytes of a longer line.
std::string_view next_piece(std::string_view rest) {
  const std::string_view most = rest.substr(0, PIPE_BUF);
  const std::size_t last_end = most.size() < rest.size() ? most.rfind('\n') : most.size() - 1;
  return last_end == std::string_view::npos ? most : most.substr(0, last_end + 1);
}

}  // namespace

int write_lines_between_signals(int fd, std::string_view text) {
  const SignalsHeld held{SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  // When a signal was first seen inside this line; the epoch stands for none yet.
  Clock::time_point signalled{};
  for (bool between_lines = true; !text.empty();) {
    pollfd writable = {fd, POLLOUT, 0};
    if (between_lines) {
      // The signals are let in for the wait, which one of them then ends.
      signalled = {};
      if (::ppoll(&writable, 1, nullptr, &held.unheld()) < 0 && errno != EINTR) return errno;
    } else {
      if (::poll(&writable, 1, SIGNAL_LOOK_MS) < 0 && errno != EINTR) return errno;
      if (held.pending()) {
        const Clock::time_point now = Clock::now();
        if (signalled == Clock::time_point{}) signalled = now;
        if (now - signalled >= LINE_END_WAIT) held.let_in();
      }
    }
    if (writable.revents == 0) continue;
    const std::string_view piece = next_piece(text);
    const ssize_t written = ::write(fd, piece.data(), piece.size());
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return errno;
    }
    if (written == 0) continue;
    between_lines = text[static_cast<std::size_t>(written) - 1] == '\n';
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace daxl::cli
