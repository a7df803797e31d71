/*
 * Turns Lines into the text a stream receives and writes it: shown() cleans and ends each line,
 * write_lines fits it to the terminal's width, then either write_all or
 * write_lines_between_signals puts it out.
 */
#include "daxl/cli/terminal/output.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "daxl/cli/terminal/line_writer.hpp"
#include "daxl/cli/terminal/terminal_text.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/text.hpp"

namespace daxl::cli {

int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written >= 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    // EAGAIN means a non-blocking descriptor is full: poll waits until it takes more, instead of
    // spinning.
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    pollfd writable = {fd, POLLOUT, 0};
    if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return errno;
  }
  return 0;
}

std::optional<std::size_t> terminal_columns(int fd) {
  winsize size{};
  // A terminal that reports zero columns counts as giving no width.
  if (!::isatty(fd) || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

namespace {

// Writes the lines, as shown on `fd`; returns 0 or the errno of the write that failed.
int write_lines(int fd, const Lines& lines, SignalsEnd end) {
  // No lines, no system calls: a batch writes its pieces to both streams.
  if (lines.empty()) return 0;
  const std::string text = shown(lines, terminal_columns(fd));
  return end == SignalsEnd::BetweenLines ? write_lines_between_signals(fd, text) : write_all(fd, text);
}

}  // namespace

std::string shown(const Lines& lines, std::optional<std::size_t> terminal_columns) {
  std::string text;
  for (const Message& line : lines) {
    text += shown_line(line, terminal_columns);
    text += '\n';
  }
  return text;
}

Lines lines_of(std::string_view text) {
  Lines lines;
  for (const std::string_view line : split_lines(text)) lines.push_back(own(line));
  return lines;
}

void write_stdout(const Lines& lines, SignalsEnd end) {
  if (const int error = write_lines(STDOUT_FILENO, lines, end))
    throw SystemFailure("cannot write to standard output: " + own(std::strerror(error)));
}

// The errno is dropped: a failure to write standard error has nowhere left to be reported.
void write_stderr(const Lines& lines, SignalsEnd end) { static_cast<void>(write_lines(STDERR_FILENO, lines, end)); }

}  // namespace daxl::cli
