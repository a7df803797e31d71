#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace daxl::cli {

// What daxl writes: whole lines, without their line ends.
using Lines = std::vector<std::string>;

// Lines as they reach the terminal: each shown through printable(), so that
// control and bidirectional formatting characters become '?', and ended by
// LF. Text from a record, a server, a file name or the command line can thus
// neither drive the terminal nor start a line of its own, whichever line it
// is put in.
std::string shown(const Lines& lines);

// The lines of a text that daxl composed itself with LF between its lines (a
// JSON document, whose strings are escaped; a help screen).
Lines lines_of(std::string_view text);

// Writes the lines, as shown(), to standard output. A verdict that never
// reaches its reader is no success: throws SystemFailure when the write fails.
// A closed pipe ends the process through SIGPIPE, as usual for command-line
// tools.
void write_stdout(const Lines& lines);

// Writes the lines, as shown(), to standard error as well as it can; there is
// nowhere left to report a failure of that.
void write_stderr(const Lines& lines);

}  // namespace daxl::cli
