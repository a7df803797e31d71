/*
 * Builds the usage lines and help screens from a Grammar. The usage functions make one-line
 * synopses, and the help functions put each synopsis above sections of aligned rows made by
 * help_line, one row for each command, positional or option, kept in the grammar's order. The
 * --help row, and at program level the --version row, come from HELP_OPTION and VERSION_OPTION
 * rather than from a command's own options.
 */
#include "daxl/cli/help_text.hpp"

#include <vector>

#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

// Where the help texts start, after the options' labels.
constexpr std::size_t HELP_COLUMN = 24;

// A required option appears bare and any other in brackets: an optional "asset" with metavar
// "ASSET" gives "[--asset ASSET]", and a flag gives "[--name]".
std::string option_usage(const OptionSpec& option) {
  std::string text = "--" + std::string(option.name);
  if (!option.metavar.empty()) text += " " + std::string(option.metavar);
  return option.required ? text : "[" + text + "]";
}

std::string help_line(const std::string& label, std::string_view help) {
  std::string line = "  " + label;
  // The help text starts at column 24 and stays at least two spaces from the label. A label "
  // --asset ASSET" of 15 characters gets 9 spaces of padding. A row of 23 characters or more would
  // leave too little room, so its help moves to the next line, indented to the column.
  if (line.size() + 2 > HELP_COLUMN) {
    line += "\n" + std::string(HELP_COLUMN, ' ');
  } else {
    line.append(HELP_COLUMN - line.size(), ' ');
  }
  return line + std::string(help) + "\n";
}

std::string option_label(const OptionSpec& option) {
  std::string label = "--" + std::string(option.name);
  // The short form goes first, so 'h' gives "-h, --help".
  if (option.short_name) label = std::string{'-', option.short_name} + ", " + label;
  if (!option.metavar.empty()) label += " " + std::string(option.metavar);
  return label;
}

}  // namespace

std::string program_usage(const Grammar& grammar) {
  std::vector<std::string> names;
  for (const CommandSpec& command : grammar.commands) names.emplace_back(command.name);
  return "usage: " + std::string(grammar.program) + " [-h] [--version] {" + join(names, ",") + "} ...\n";
}

std::string command_usage(const Grammar& grammar, const CommandSpec& command) {
  std::string usage = "usage: " + std::string(grammar.program) + " " + std::string(command.name) + " [-h]";
  // Options come first, in declaration order, and positionals follow them. An optional positional
  // is bracketed.
  for (const OptionSpec& option : command.options) usage += " " + option_usage(option);
  for (const PositionalSpec& positional : command.positionals)
    usage += positional.optional ? " [" + std::string(positional.name) + "]" : " " + std::string(positional.name);
  return usage + "\n";
}

std::string program_help(const Grammar& grammar) {
  std::string help = program_usage(grammar) + "\n" + std::string(grammar.description) + "\n\ncommands:\n";
  for (const CommandSpec& command : grammar.commands) help += help_line(std::string(command.name), command.help);
  help += "\noptions:\n";
  help += help_line(option_label(HELP_OPTION), HELP_OPTION.help);
  help += help_line(option_label(VERSION_OPTION), VERSION_OPTION.help);
  return help;
}

std::string command_help(const Grammar& grammar, const CommandSpec& command) {
  std::string help = command_usage(grammar, command) + "\n" + std::string(command.help) + "\n";
  if (!command.positionals.empty()) {
    help += "\npositional arguments:\n";
    for (const PositionalSpec& positional : command.positionals)
      help += help_line(std::string(positional.name), positional.help);
  }
  help += "\noptions:\n";
  help += help_line(option_label(HELP_OPTION), HELP_OPTION.help);
  for (const OptionSpec& option : command.options) help += help_line(option_label(option), option.help);
  return help;
}

}  // namespace daxl::cli
