#pragma once

#include <sys/types.h>

#include <array>
#include <string>
#include <vector>

namespace daxl::testing {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Starts a program (looked up on PATH when its name has no slash) with the
// arguments, its standard input, output and error made of the descriptors in
// `stdio` (-1 keeps the tests' own). Descriptors not named there must be
// close-on-exec. The program starts with no signal blocked and SIGINT and
// SIGPIPE at their default actions, whatever the tests' own. Returns its pid;
// throws std::runtime_error when it cannot start.
pid_t start_program(const std::string& program, const std::vector<std::string>& args, std::array<int, 3> stdio);

// Runs a program (looked up on PATH when its name has no slash) with the
// arguments, feeding `input` on standard input, and collects both outputs.
RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& input = "");

// Runs the built daxl binary with the arguments, feeding `input` on standard
// input, and collects both outputs.
RunResult run_daxl(const std::vector<std::string>& args, const std::string& input = "");

// Runs a bash script in which $DAXL names the built binary, for cases that
// need the shell's redirections and pipes.
RunResult run_shell(const std::string& script);

// A file under a fresh temporary directory, removed with it at exit.
std::string temp_file(const std::string& name, const std::string& contents);

// Path of a file in the repository.
std::string source_path(const std::string& relative);

std::string read_text(const std::string& path);

}  // namespace daxl::testing
