#include "daxl/cli/parser.hpp"

#include <algorithm>
#include <numeric>
#include <variant>

#include "daxl/version.hpp"

// Hand-written rather than getopt_long: getopt_long keeps global state, prints
// its own messages and cannot suggest the nearest name for a typing mistake.
namespace daxl::cli {
namespace {

constexpr OptionSpec HELP_OPTION{"help", "", "", "show this help message and exit", false, 'h'};
constexpr OptionSpec VERSION_OPTION{"version", "", "", "show program's version number and exit"};
constexpr std::size_t HELP_COLUMN = 24;

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The candidate nearest to a mistyped name, when one is close enough to be
// what was meant.
std::optional<std::string> nearest(std::string_view typed, const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  std::size_t best_distance = std::max<std::size_t>(2, typed.size() / 3) + 1;
  for (const std::string& candidate : candidates) {
    const std::size_t distance = edit_distance(typed, candidate);
    if (distance < best_distance) {
      best_distance = distance;
      best = candidate;
    }
  }
  return best;
}

// An argument that reads as an option is never taken for a value; a value
// that begins with "-" is written after "=".
bool is_option(const std::string& arg) { return arg.size() > 1 && arg.starts_with("-"); }

// "--name" or "--name=value", without the leading dashes.
struct LongOption {
  std::string name;
  std::optional<std::string> value;
};

LongOption split_long_option(const std::string& arg) {
  const std::size_t equals = arg.find('=');
  if (equals == std::string::npos) return {arg.substr(2), std::nullopt};
  return {arg.substr(2, equals - 2), arg.substr(equals + 1)};
}

std::string option_usage(const OptionSpec& option) {
  std::string text = "--" + std::string(option.name);
  if (!option.metavar.empty()) text += " " + std::string(option.metavar);
  return option.required ? text : "[" + text + "]";
}

std::string command_usage(const Grammar& grammar, const CommandSpec& command) {
  std::string usage = "usage: " + std::string(grammar.program) + " " + std::string(command.name) + " [-h]";
  for (const OptionSpec& option : command.options) usage += " " + option_usage(option);
  for (const PositionalSpec& positional : command.positionals) usage += " " + std::string(positional.dest);
  return usage + "\n";
}

std::string command_names(const Grammar& grammar) {
  std::vector<std::string> names;
  for (const CommandSpec& command : grammar.commands) names.emplace_back(command.name);
  return join(names, ",");
}

std::string program_usage(const Grammar& grammar) {
  return "usage: " + std::string(grammar.program) + " [-h] [--version] {" + command_names(grammar) + "} ...\n";
}

std::string help_line(const std::string& label, std::string_view help) {
  std::string line = "  " + label;
  if (line.size() + 2 > HELP_COLUMN) {
    line += "\n" + std::string(HELP_COLUMN, ' ');
  } else {
    line.append(HELP_COLUMN - line.size(), ' ');
  }
  return line + std::string(help) + "\n";
}

std::string option_label(const OptionSpec& option) {
  std::string label = "--" + std::string(option.name);
  if (option.short_name) label = std::string{'-', option.short_name} + ", " + label;
  if (!option.metavar.empty()) label += " " + std::string(option.metavar);
  return label;
}

// The usage, then the error; the message may quote arguments as typed.
ParseOutcome usage_error(const std::string& usage, std::string_view prefix, const Message& message) {
  Lines err = lines_of(usage);
  err.push_back(own(prefix) + ": error: " + message);
  return ParseOutcome{std::nullopt, 2, {}, std::move(err)};
}

ParseOutcome help(const std::string& text) { return ParseOutcome{std::nullopt, 0, lines_of(text), {}}; }

// The option that a typed long name (without "--") stands for: an exact name
// or the one name it is a prefix of. Sets `problem` when there is none.
const OptionSpec* match_option(std::string_view typed, const std::vector<OptionSpec>& options, Message& problem) {
  std::vector<const OptionSpec*> matches;
  for (const OptionSpec& option : options) {
    if (option.name == typed) return &option;
    if (option.name.starts_with(typed)) matches.push_back(&option);
  }
  if (matches.size() == 1) return matches.front();
  if (matches.empty()) {
    std::vector<std::string> names;
    for (const OptionSpec& option : options) names.push_back("--" + std::string(option.name));
    problem = "unrecognized argument: --" + quote(typed);
    if (const auto suggestion = nearest("--" + std::string(typed), names))
      problem += " (did you mean '" + own(*suggestion) + "'?)";
    return nullptr;
  }
  std::vector<std::string> names;
  for (const OptionSpec* option : matches) names.push_back("--" + std::string(option->name));
  problem = "ambiguous option: --" + quote(typed) + " could match " + own(join(names, ", "));
  return nullptr;
}

// The option whose short form is `arg` ("-v"), or nullptr.
const OptionSpec* match_short_option(const std::string& arg, const std::vector<OptionSpec>& options) {
  if (arg.size() != 2) return nullptr;
  for (const OptionSpec& option : options)
    if (option.short_name && option.short_name == arg[1]) return &option;
  return nullptr;
}

// One level of the command line: the program's own options before the
// command's name, or a command's options and positionals.
struct Level {
  std::string usage;
  std::string prefix;               // names the level in usage errors: "daxl", "daxl verify"
  std::vector<OptionSpec> options;  // --help and --version among them, where they apply
  std::string help;
  std::string version = {};         // what --version prints, where it applies
  bool ends_at_positional = false;  // the program's options end at the command's name
};

// What the options of a level gave, and where its arguments ended.
struct Scanned {
  Arguments args;
  std::vector<std::string> positionals;
  std::size_t next = 0;
};

// Reads one level's options from argv[first] on: flags, values (after "=" or
// as the next argument), positionals, and "--", after which nothing is an
// option. --help and --version answer at once. The one option loop of both
// levels.
std::variant<Scanned, ParseOutcome> scan_options(const Level& level, const std::vector<std::string>& argv,
                                                 std::size_t first) {
  const auto error = [&](const Message& message) { return usage_error(level.usage, level.prefix, message); };
  Scanned scanned;
  bool options_ended = false;
  std::size_t i = first;
  for (; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (options_ended || !is_option(arg)) {
      if (level.ends_at_positional) break;
      scanned.positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    LongOption typed;
    const OptionSpec* option = nullptr;
    if (arg.starts_with("--")) {
      typed = split_long_option(arg);
      Message problem;
      option = match_option(typed.name, level.options, problem);
      if (!option) return error(problem);
    } else {
      option = match_short_option(arg, level.options);
      if (!option) return error("unrecognized argument: " + quote(arg));
    }
    if (option->metavar.empty() && typed.value) return error("argument --" + own(option->name) + ": takes no value");
    if (option->name == HELP_OPTION.name) return help(level.help);
    if (option->name == VERSION_OPTION.name) return help(level.version);
    if (option->metavar.empty()) {
      scanned.args.flags.emplace(option->dest);
    } else if (typed.value) {
      scanned.args.values[std::string(option->dest)] = *typed.value;
    } else if (i + 1 < argv.size() && !is_option(argv[i + 1])) {
      scanned.args.values[std::string(option->dest)] = argv[++i];
    } else {
      return error("argument --" + own(option->name) + ": expected one value");
    }
  }
  scanned.next = i;
  return scanned;
}

// Gives each positional its name; the problem, if there are too many or too
// few, else nothing. Missing positionals are added to `missing`.
std::optional<Message> assign_positionals(const CommandSpec& command, Scanned& scanned,
                                          std::vector<std::string>& missing) {
  const std::vector<std::string>& given = scanned.positionals;
  if (given.size() > command.positionals.size()) {
    const std::vector<std::string> extra(given.begin() + static_cast<std::ptrdiff_t>(command.positionals.size()),
                                         given.end());
    return "unrecognized arguments: " + quote(join(extra, " "));
  }
  for (std::size_t i = 0; i < command.positionals.size(); ++i) {
    if (i < given.size())
      scanned.args.values[std::string(command.positionals[i].dest)] = given[i];
    else
      missing.emplace_back(command.positionals[i].dest);
  }
  return std::nullopt;
}

// Standard input can be read once: at most one of the arguments that read it
// may be "-".
std::optional<Message> check_standard_input(const CommandSpec& command, const Arguments& args) {
  std::vector<std::string> readers;
  for (const std::string_view dest : command.reads_standard_input)
    if (args.optional_value(dest) == STDIN_PATH) readers.push_back("the " + std::string(dest));
  if (readers.size() < 2) return std::nullopt;
  return own(join(readers, " and ")) + " cannot both be read from standard input";
}

ParseOutcome parse_command(const Grammar& grammar, const CommandSpec& command, const std::vector<std::string>& argv,
                           std::size_t first) {
  Level level{command_usage(grammar, command), std::string(grammar.program) + " " + std::string(command.name),
              command.options, command_help(grammar, command)};
  level.options.insert(level.options.begin(), HELP_OPTION);
  auto outcome = scan_options(level, argv, first);
  if (auto* answer = std::get_if<ParseOutcome>(&outcome)) return std::move(*answer);
  Scanned& scanned = std::get<Scanned>(outcome);
  const auto error = [&](const Message& message) { return usage_error(level.usage, level.prefix, message); };

  std::vector<std::string> missing;
  if (const auto problem = assign_positionals(command, scanned, missing)) return error(*problem);
  for (const OptionSpec& option : command.options)
    if (option.required && !scanned.args.values.contains(option.dest))
      missing.push_back("--" + std::string(option.name));
  if (!missing.empty()) return error("the following arguments are required: " + own(join(missing, ", ")));
  if (const auto problem = check_standard_input(command, scanned.args)) return error(*problem);

  scanned.args.command = std::string(command.name);
  scanned.args.handler = command.handler;
  return ParseOutcome{std::move(scanned.args), 0, {}, {}};
}

}  // namespace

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
      help += help_line(std::string(positional.dest), positional.help);
  }
  help += "\noptions:\n";
  help += help_line(option_label(HELP_OPTION), HELP_OPTION.help);
  for (const OptionSpec& option : command.options) help += help_line(option_label(option), option.help);
  return help;
}

ParseOutcome parse_arguments(const Grammar& grammar, const std::vector<std::string>& argv) {
  const Level level{program_usage(grammar),
                    std::string(grammar.program),
                    {HELP_OPTION, VERSION_OPTION},
                    program_help(grammar),
                    std::string(grammar.program) + " " + VERSION,
                    true};
  auto outcome = scan_options(level, argv, 0);
  if (auto* answer = std::get_if<ParseOutcome>(&outcome)) return std::move(*answer);
  const std::size_t at = std::get<Scanned>(outcome).next;
  if (at >= argv.size()) return usage_error(level.usage, level.prefix, "a command is required");

  const std::string& name = argv[at];
  for (const CommandSpec& command : grammar.commands)
    if (command.name == name) return parse_command(grammar, command, argv, at + 1);

  std::vector<std::string> names;
  for (const CommandSpec& command : grammar.commands) names.emplace_back(command.name);
  Message problem = "invalid command '" + quote(name) + "' (choose from " + own(join(names, ", ")) + ")";
  if (const auto suggestion = nearest(name, names)) problem += "; did you mean '" + own(*suggestion) + "'?";
  return usage_error(level.usage, level.prefix, problem);
}

}  // namespace daxl::cli
