/*
 * Turns lines into terminal text and writes them out: shown() passes each line through printable()
 * and ends it with LF, write_all() repeats partial or interrupted writes, and the stdout writer
 * throws on failure while the stderr writer drops it.
 */
#include "daxl/cli/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "daxl/core/failure.hpp"
#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

// Returns 0 on success, else the errno of the failed write.
int write_all(int fd, std::string_view text) {
  // A write may take fewer bytes than asked; the loop drops what was written and retries on EINTR.
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

std::string shown(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += printable(line);
    text += '\n';
  }
  return text;
}

Lines lines_of(std::string_view text) {
  Lines lines;
  while (!text.empty()) {
    // With no LF left, find gives npos, clamped to size, so a last unended line is kept: "a\nb"
    // gives "a","b" and "a\n" gives only "a".
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

void write_stdout(const Lines& lines) {
  if (const int error = write_all(STDOUT_FILENO, shown(lines)))
    throw SystemFailure(std::string("cannot write to standard output: ") + std::strerror(error));
}

void write_stderr(const Lines& lines) { static_cast<void>(write_all(STDERR_FILENO, shown(lines))); }

}  // namespace daxl::cli
