#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daxl/core/message.hpp"

namespace daxl::cli {

// What daxl writes: whole lines, without their line ends, each keeping its
// pieces of outside text apart from daxl's words.
using Lines = std::vector<Message>;

// Lines as they reach a stream: each as shown_line shows it (outside pieces
// cleaned, their white space collapsed, shortened; broken into marked rows
// when the stream is a terminal `terminal_columns` wide) and ended by LF.
// Text from a record, a server, a file name or the command line can thus
// neither drive the terminal, nor start a line of its own, nor wrap into rows
// that look like daxl's own.
std::string shown(const Lines& lines, std::optional<std::size_t> terminal_columns = std::nullopt);

// The lines of a text that daxl composed itself with LF between its lines (a
// JSON document, whose strings are escaped; a help screen).
Lines lines_of(std::string_view text);

// The width of the terminal that `fd` is, in columns, or none when it is no
// terminal or does not say.
std::optional<std::size_t> terminal_columns(int fd);

// Writes all of `text` to `fd`, retrying when interrupted; a descriptor left
// non-blocking (a parent may leave it so) is waited on while it is full.
// Returns 0, or the errno of the write that failed.
int write_all(int fd, std::string_view text);

// Where the signals that end the program (Ctrl-C, SIGTERM) may end a write.
enum class SignalsEnd {
  Anywhere,      // as they come
  BetweenLines,  // as write_lines_between_signals lets them: a line cut short only by a reader that stopped
};

// Writes the lines, as shown(), to standard output, broken into rows of its
// width when it is a terminal. A verdict that never reaches its reader is no success:
// throws SystemFailure when the write fails. A descriptor left non-blocking
// is waited on while it is full. A closed pipe ends the process through
// SIGPIPE, as usual for command-line tools.
void write_stdout(const Lines& lines, SignalsEnd end = SignalsEnd::Anywhere);

// Writes the lines, as shown(), to standard error as well as it can; there is
// nowhere left to report a failure of that.
void write_stderr(const Lines& lines, SignalsEnd end = SignalsEnd::Anywhere);

}  // namespace daxl::cli
