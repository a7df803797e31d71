#pragma once

#include <string_view>
#include <vector>

#include "daxl/cli/arguments.hpp"

namespace daxl::cli {

struct OptionSpec {
  std::string_view name;     // the long option without its leading "--"
  std::string_view dest;     // where its value is kept in Arguments
  std::string_view metavar;  // empty for a flag, which takes no value
  std::string_view help;
  bool required = false;
  char short_name = 0;  // the letter of its short form ("-v"), if it has one
};

struct PositionalSpec {
  std::string_view dest;
  std::string_view help;
};

struct CommandSpec {
  std::string_view name;
  std::string_view help;
  std::vector<PositionalSpec> positionals;
  std::vector<OptionSpec> options;
  Handler handler = nullptr;
  // The arguments that read standard input when given as "-": at most one of
  // them may be, since standard input can be read only once.
  std::vector<std::string_view> reads_standard_input = {};
};

struct Grammar {
  std::string_view program;
  std::string_view description;
  std::vector<CommandSpec> commands;
};

// The whole command grammar, each command bound to its handler. Help texts
// and usage lines are generated from it.
Grammar build_parser();

}  // namespace daxl::cli
