#include "daxl/cli/parser.hpp"

#include <map>
#include <variant>

#include "daxl/cli/base/exit_status.hpp"
#include "daxl/cli/help_text.hpp"
#include "daxl/cli/suggestion.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/text.hpp"
#include "daxl/version.hpp"

// Hand-written rather than getopt_long: getopt_long keeps global state, prints
// its own messages and cannot suggest the nearest name for a typing mistake.
namespace daxl::cli {
namespace {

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

// The usage, then the error; the message may quote arguments as typed.
ParseOutcome usage_error(const std::string& usage, std::string_view prefix, const Message& message) {
  Lines err = lines_of(usage);
  err.push_back(own(prefix) + ": error: " + message);
  return ParseOutcome{std::nullopt, STATUS_FAILURE, {}, std::move(err)};
}

ParseOutcome help(const std::string& text) { return ParseOutcome{std::nullopt, STATUS_VALID, lines_of(text), {}}; }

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
  std::map<std::string_view, std::string> values;  // by option name; a flag's is empty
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
      scanned.values[option->name] = "";
    } else if (typed.value) {
      scanned.values[option->name] = *typed.value;
    } else if (i + 1 < argv.size() && !is_option(argv[i + 1])) {
      scanned.values[option->name] = argv[++i];
    } else {
      return error("argument --" + own(option->name) + ": expected one value");
    }
  }
  scanned.next = i;
  return scanned;
}

// Gives each positional its name; the problem, if there are too many, else
// nothing. Missing positionals are added to `missing`.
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
      scanned.values[command.positionals[i].name] = given[i];
    else if (!command.positionals[i].optional)
      missing.emplace_back(command.positionals[i].name);
  }
  return std::nullopt;
}

// The options given together that cannot be, if any.
std::optional<Message> check_exclusive(const CommandSpec& command, const Scanned& scanned) {
  for (const auto& [first, second] : command.exclusive)
    if (scanned.values.contains(first) && scanned.values.contains(second))
      return "argument --" + own(first) + ": not allowed with argument --" + own(second);
  return std::nullopt;
}

// Standard input can be read once: at most one of the arguments that read it
// may be "-".
std::optional<Message> check_standard_input(const CommandSpec& command, const Scanned& scanned) {
  std::vector<std::string> readers;
  for (const std::string_view name : command.reads_standard_input) {
    const auto value = scanned.values.find(name);
    if (value != scanned.values.end() && value->second == STDIN_PATH) readers.push_back("the " + std::string(name));
  }
  if (readers.size() < 2) return std::nullopt;
  return own(join(readers, " and ")) + " cannot both be read from standard input";
}

// A count from `least` to `most`, written in decimal digits only.
std::optional<unsigned> count_of(const std::string& value, unsigned least, unsigned most) {
  if (value.empty() || value.size() > std::to_string(most).size() ||
      value.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const unsigned count = static_cast<unsigned>(std::stoul(value));
  if (count < least || count > most) return std::nullopt;
  return count;
}

// 64 hexadecimal digits in lower case.
std::optional<Sha256Hex> sha256_of(const std::string& value) {
  if (!is_sha256_hex(value)) return std::nullopt;
  return Sha256Hex{to_lower(value)};
}

// Puts a given value into the member its option is bound to; the problem
// when the value cannot be what the member holds.
std::optional<Message> store(Arguments& args, const OptionSpec& option, const std::string& value) {
  return std::visit(
      [&](auto member) -> std::optional<Message> {
        using Member = decltype(member);
        if constexpr (std::is_same_v<Member, bool Arguments::*>) {
          args.*member = true;
        } else if constexpr (std::is_same_v<Member, std::optional<unsigned> Arguments::*>) {
          args.*member = count_of(value, option.least, option.most);
          if (!(args.*member))
            return "argument --" + own(option.name) + ": expected a whole number from " +
                   own(std::to_string(option.least)) + " to " + own(std::to_string(option.most)) + ", not '" +
                   quote(value) + "'";
        } else if constexpr (std::is_same_v<Member, std::optional<Sha256Hex> Arguments::*>) {
          args.*member = sha256_of(value);
          if (!(args.*member))
            return "argument --" + own(option.name) + ": expected 64 hexadecimal digits (a SHA-256), not '" +
                   quote(value) + "'";
        } else if constexpr (!std::is_same_v<Member, std::monostate>) {
          args.*member = value;
        }
        return std::nullopt;
      },
      option.dest);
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
  if (const auto problem = assign_positionals(command, scanned, missing)) {
    ParseOutcome outcome = error(*problem);
    if (!command.extra_positional_hint.empty()) outcome.err.push_back(own(command.extra_positional_hint));
    return outcome;
  }
  for (const OptionSpec& option : command.options)
    if (option.required && !scanned.values.contains(option.name)) missing.push_back("--" + std::string(option.name));
  if (!missing.empty()) return error("the following arguments are required: " + own(join(missing, ", ")));
  if (const auto problem = check_exclusive(command, scanned)) return error(*problem);
  if (const auto problem = check_standard_input(command, scanned)) return error(*problem);

  Arguments args{std::string(command.name), command.handler, command.fetches};
  for (const PositionalSpec& positional : command.positionals)
    if (const auto given = scanned.values.find(positional.name); given != scanned.values.end())
      args.*positional.dest = given->second;
  for (const OptionSpec& option : command.options) {
    const auto given = scanned.values.find(option.name);
    if (given == scanned.values.end()) continue;
    if (const auto problem = store(args, option, given->second)) return error(*problem);
  }
  return ParseOutcome{std::move(args), STATUS_VALID, {}, {}};
}

}  // namespace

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
