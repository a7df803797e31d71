#pragma once

#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "daxl/cli/base/arguments.hpp"

namespace daxl::cli {

// The member of Arguments that an argument fills: a text that the command
// always has, a text that may be absent, a count or a digest that may be
// absent, or a flag. None for the options that the parser answers itself
// (--help, --version).
using Destination =
    std::variant<std::monostate, std::string Arguments::*, std::optional<std::string> Arguments::*,
                 std::optional<unsigned> Arguments::*, std::optional<Sha256Hex> Arguments::*, bool Arguments::*>;

struct OptionSpec {
  std::string_view name = {};     // the long option without its leading "--"
  Destination dest = {};          // a flag's is a bool member
  std::string_view metavar = {};  // empty for a flag, which takes no value
  std::string_view help = {};
  bool required = false;
  char short_name = 0;  // the letter of its short form ("-v"), if it has one
  unsigned most = 0;    // for a count: the largest accepted
  unsigned least = 1;   // for a count: the smallest accepted
};

struct PositionalSpec {
  std::string_view name = {};  // in usage lines and help
  std::string Arguments::*dest = nullptr;
  std::string_view help = {};
  bool optional = false;  // when not given, the member keeps its own value
};

struct CommandSpec {
  std::string_view name = {};
  std::string_view help = {};
  std::vector<PositionalSpec> positionals = {};
  std::vector<OptionSpec> options = {};
  Handler handler = nullptr;
  // The arguments (by name) that read standard input when given as "-": at
  // most one of them may be, since standard input can be read only once.
  std::vector<std::string_view> reads_standard_input = {};
  // The command fetches over TLS (see Arguments::fetches).
  bool fetches = false;
  // Pairs of options (by name) that cannot be given together.
  std::vector<std::pair<std::string_view, std::string_view>> exclusive = {};
  // The last line of the usage error for one positional too many: what the
  // extra argument may have been meant as.
  std::string_view extra_positional_hint = {};
};

struct Grammar {
  std::string_view program = {};
  std::string_view description = {};
  std::vector<CommandSpec> commands = {};
};

// The whole command grammar, each command bound to its handler and each
// option to its member of Arguments. Help texts, usage lines, the man page
// test and the completion tests all come from it.
Grammar command_grammar();

}  // namespace daxl::cli
