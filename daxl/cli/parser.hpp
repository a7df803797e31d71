#pragma once

#include <optional>
#include <string>
#include <vector>

#include "daxl/cli/base/arguments.hpp"
#include "daxl/cli/grammar.hpp"
#include "daxl/cli/terminal/output.hpp"

namespace daxl::cli {

// What parsing the command line gave: the arguments for a handler to run, or
// text for standard output (help, version; status 0) or standard error (a
// usage error; status 2) with no handler to run.
struct ParseOutcome {
  std::optional<Arguments> arguments;
  int status = 0;
  Lines out;
  Lines err;
};

// Parses the arguments after the program name. Long options may be shortened
// to any unambiguous prefix and take their value after "=" or as the next
// argument (unless that begins with "-"); options and positionals mix; "--"
// ends the options; a repeated option keeps its last value; -h and --help
// answer everywhere; at most one argument of a command reads standard input.
ParseOutcome parse_arguments(const Grammar& grammar, const std::vector<std::string>& argv);

}  // namespace daxl::cli
