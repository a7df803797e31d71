#pragma once

#include <string_view>

namespace daxl::cli {

// Writes all of the text to standard output. A verdict that never reaches its
// reader is no success: throws SystemFailure when the write fails. A closed
// pipe ends the process through SIGPIPE, as usual for command-line tools.
void write_stdout(std::string_view text);

// Writes to standard error as well as it can; there is nowhere left to report
// a failure of that.
void write_stderr(std::string_view text);

}  // namespace daxl::cli
