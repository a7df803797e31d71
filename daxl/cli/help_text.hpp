#pragma once

#include <string>

#include "daxl/cli/grammar.hpp"

// The usage lines and help screens, all made from the grammar.
namespace daxl::cli {

// The options that the parser answers itself, at every level.
inline const OptionSpec HELP_OPTION{"help", {}, "", "show this help message and exit", false, 'h'};
inline const OptionSpec VERSION_OPTION{"version", {}, "", "show program's version number and exit"};

// "usage: daxl [-h] [--version] {verify,...} ...", with a line end.
std::string program_usage(const Grammar& grammar);
// "usage: daxl verify [-h] [--asset ASSET] ... record", with a line end.
std::string command_usage(const Grammar& grammar, const CommandSpec& command);

// The help screens of the program and of one command.
std::string program_help(const Grammar& grammar);
std::string command_help(const Grammar& grammar, const CommandSpec& command);

}  // namespace daxl::cli
