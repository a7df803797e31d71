#pragma once

#include <chrono>
#include <string_view>

// Writing lines that the signals which end the program (Ctrl-C, Ctrl-\,
// SIGTERM, SIGHUP) may end only between them, yet at once when the reader
// stops taking them.
namespace daxl::cli {

// How long a signal that comes inside a line waits for the rest of it to be
// taken. A reader that has not taken it by then has stopped reading, or reads
// too slowly to wait for: the program then ends all the same, inside the line.
inline constexpr std::chrono::milliseconds LINE_END_WAIT{500};

// Writes `text`, lines each ended by LF, to `fd`, retrying when interrupted
// and waiting while it is full (a descriptor left non-blocking too). Those
// signals are held while a line is partly written: one that comes meanwhile
// acts once the line is, or LINE_END_WAIT after it came if the line is not;
// between lines it acts at once, even while `fd` is full. Lines are written
// in pieces of at most PIPE_BUF bytes, whole lines where they fit, so that a
// pipe takes each piece whole or not at all. Returns 0, or the errno of what
// failed.
int write_lines_between_signals(int fd, std::string_view text);

}  // namespace daxl::cli
