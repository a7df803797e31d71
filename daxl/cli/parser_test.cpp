/*
 * Runs command lines through parse_arguments and checks the ParseOutcome it gives back. Most tests
 * use the program's own grammar. Successful parses must bind values to Arguments members. Help and
 * version must go to standard output with status 0, and usage errors to standard error with status
 * 2. One test checks that the grammar binds each option to a member of a fitting kind, and the
 * last builds a two-option grammar of its own so that prefix ambiguity can be shown apart from the
 * real command names.
 */
#include "daxl/cli/parser.hpp"

#include <gtest/gtest.h>

#include "daxl/version.hpp"

namespace daxl::cli {
namespace {

// Every test but the last parses against the real command grammar, so its cases follow the
// commands and options that grammar defines.
ParseOutcome parse(const std::vector<std::string>& argv) { return parse_arguments(command_grammar(), argv); }

struct ValueCase {
  std::vector<std::string> argv;
  Arguments values;  // the command's own values; the rest is checked apart
};

TEST(Parser, ValuesPrefixesAndOrdering) {
  // The cases cover shortened long options ("--ty", "--sha", "--j", "--no-p"), values after "="
  // that may be empty or begin with "-", a repeated --asset keeping "two", "--" turning "--json"
  // into the record, and a lone "-" taken as a positional or option value.
  const ValueCase cases[] = {
      {{"id", "--ty", "document", "--asset=test", "--sha", "00"},
       {.type = "document", .asset_id = "test", .sha256 = "00"}},
      {{"id", "--sha256=", "--type=a=b", "--asset-id=-x"}, {.type = "a=b", .asset_id = "-x", .sha256 = ""}},
      {{"verify", "--j", "--as", "a.bin", "rec.txt"}, {.record = "rec.txt", .asset = "a.bin", .json = true}},
      {{"verify", "rec.txt", "--asset", "one", "--asset=two"}, {.record = "rec.txt", .asset = "two"}},
      {{"verify", "--", "--json"}, {.record = "--json"}},
      {{"verify", "r", "-v", "--no-p", "--key=k"}, {.record = "r", .key = "k", .verbose = true, .no_progress = true}},
      {{"verify-url", "https://records.example/x", "--json", "--cacert", "ca.pem"},
       {.url = "https://records.example/x", .cacert = "ca.pem", .json = true}},
      {{"inspect", "-"}, {.record = "-"}},
      {{"verify", "-", "--asset", "a.bin"}, {.record = "-", .asset = "a.bin"}},
      {{"verify", "r", "--asset=-"}, {.record = "r", .asset = "-"}},
      {{"verify", "r", "--asset="}, {.record = "r", .asset = ""}},
      {{"verify-batch"}, {}},
      {{"verify-batch", "list.txt", "--jobs", "4", "-q"}, {.list = "list.txt", .jobs = 4, .quiet = true}},
      {{"verify-batch", "--jo=64", "-", "--json", "-v"}, {.list = "-", .jobs = 64, .json = true, .verbose = true}},
      {{"verify-batch", "--jobs=01", "--key", "k", "--cacert=c"}, {.key = "k", .cacert = "c", .jobs = 1}},
  };
  for (const ValueCase& c : cases) {
    const ParseOutcome outcome = parse(c.argv);
    ASSERT_TRUE(outcome.arguments) << c.argv[0] << ": " << shown(outcome.err);
    // Only the command's own values come from the case, so the members the parser fills in by
    // itself are copied or derived here before the whole struct is compared.
    Arguments expected = c.values;
    expected.command = c.argv[0];
    // The handler is taken from the outcome, so the comparison ignores which handler was chosen;
    // the check below still requires one to be set.
    expected.handler = outcome.arguments->handler;
    // Of the commands in these cases, only verify-url and verify-batch are expected to have
    // fetches set.
    expected.fetches = c.argv[0] == "verify-url" || c.argv[0] == "verify-batch";
    EXPECT_EQ(*outcome.arguments, expected) << c.argv[0] << " " << c.argv[1];
    EXPECT_TRUE(outcome.arguments->handler);
  }
}

// The parser stores a flag as true and a value as text: the grammar must bind
// each to a member of that kind.
TEST(Parser, EveryFlagIsBoundToABoolAndEveryValueToText) {
  for (const CommandSpec& command : command_grammar().commands) {
    for (const OptionSpec& option : command.options) {
      // A flag is an option whose destination is a bool member; the next line requires exactly
      // those options to have no metavar.
      const bool flag = std::holds_alternative<bool Arguments::*>(option.dest);
      EXPECT_EQ(option.metavar.empty(), flag) << command.name << " --" << option.name;
      EXPECT_FALSE(std::holds_alternative<std::monostate>(option.dest)) << command.name << " --" << option.name;
      // This ties plain text members to required options both ways: an option bound to a
      // std::string member must be required, and a required one must be bound to one.
      EXPECT_EQ(std::holds_alternative<std::string Arguments::*>(option.dest), option.required)
          << command.name << " --" << option.name << ": a required option always has its text";
    }
  }
}

TEST(Parser, HelpAndVersionGoToStandardOutput) {
  // "--vers" checks that prefixes also work for the options given before any command.
  const ParseOutcome version = parse({"--vers"});
  EXPECT_EQ(shown(version.out), "daxl " + std::string(VERSION) + "\n");
  EXPECT_EQ(version.status, 0);

  const ParseOutcome program = parse({"--help"});
  EXPECT_EQ(program.status, 0);
  EXPECT_NE(shown(program.out).find("Verify DAXL evidence without a central service."), std::string::npos);
  for (const CommandSpec& command : command_grammar().commands) {
    EXPECT_NE(shown(program.out).find(command.help), std::string::npos) << command.name;
    // The short flag, the full name and a prefix of it must each print that command's usage,
    // listing every option's help text.
    for (const char* help : {"-h", "--help", "--he"}) {
      const ParseOutcome outcome = parse({std::string(command.name), help});
      EXPECT_EQ(outcome.status, 0);
      EXPECT_TRUE(shown(outcome.err).empty());
      EXPECT_TRUE(shown(outcome.out).starts_with("usage: daxl " + std::string(command.name))) << shown(outcome.out);
      for (const OptionSpec& option : command.options)
        EXPECT_NE(shown(outcome.out).find(option.help), std::string::npos);
    }
  }
}

struct ErrorCase {
  std::vector<std::string> argv;
  std::string message;
};

TEST(Parser, UsageErrorsGoToStandardErrorWithStatusTwo) {
  // "--type -h" and "--jobs -1" show that an argument beginning with "-" is never taken as a
  // value, even when it is -h or looks like a number. This gives "expected one value" before any
  // range check.
  const ErrorCase cases[] = {
      {{}, "a command is required"},
      {{"verfy", "r"}, "did you mean 'verify'?"},
      {{"verify"}, "the following arguments are required: record"},
      {{"verify", "a", "b"}, "unrecognized arguments: b"},
      {{"verify", "r", "--jsn"}, "did you mean '--json'?"},
      {{"verify", "r", "--json=yes"}, "--json: takes no value"},
      {{"verify", "r", "--asset"}, "--asset: expected one value"},
      {{"verify", "r", "--asset", "--json"}, "--asset: expected one value"},
      {{"id", "--type", "-h", "--asset-id", "x", "--sha256", "0"}, "--type: expected one value"},
      {{"verify", "r", "-x"}, "unrecognized argument: -x"},
      {{"id", "--type", "model", "--asset-id", "x"}, "required: --sha256"},
      {{"--version=1"}, "takes no value"},
      {{"--help=x"}, "argument --help: takes no value"},
      {{"verify", "r", "--help=x"}, "argument --help: takes no value"},
      {{"verify", "-", "--asset", "-"}, "the record and the asset cannot both be read from standard input"},
      {{"verify", "--asset=-", "--", "-"}, "the record and the asset cannot both be read from standard input"},
      {{"verify-batch", "a", "b"}, "unrecognized arguments: b"},
      {{"verify-batch", "--jobs", "0"}, "argument --jobs: expected a whole number from 1 to 64, not '0'"},
      {{"verify-batch", "--jobs=65"}, "argument --jobs: expected a whole number from 1 to 64, not '65'"},
      {{"verify-batch", "--jobs=064"}, "argument --jobs: expected a whole number from 1 to 64, not '064'"},
      {{"verify-batch", "--jobs=+2"}, "argument --jobs: expected a whole number from 1 to 64, not '+2'"},
      {{"verify-batch", "--jobs="}, "argument --jobs: expected a whole number from 1 to 64, not ''"},
      {{"verify-batch", "--jobs", "-1"}, "argument --jobs: expected one value"},
      {{"verify-batch", "--jobs", "99999999999999999999"}, "expected a whole number from 1 to 64"},
      {{"verify-batch", "-q", "--json"}, "argument --quiet: not allowed with argument --json"},
      {{"verify-batch", "-v", "--quiet"}, "argument --quiet: not allowed with argument --verbose"},
  };
  for (const ErrorCase& c : cases) {
    const ParseOutcome outcome = parse(c.argv);
    // Whatever the error, no arguments come back, standard output stays empty and standard error
    // opens with the usage line.
    EXPECT_FALSE(outcome.arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(shown(outcome.out).empty());
    EXPECT_TRUE(shown(outcome.err).starts_with("usage: daxl")) << shown(outcome.err);
    EXPECT_NE(shown(outcome.err).find(c.message), std::string::npos) << shown(outcome.err);
  }
}

TEST(Parser, AmbiguousPrefixIsAnError) {
  // "asset" is a prefix of "asset-id", so "--ass" matches both while "--asset" matches one
  // exactly.
  const Grammar grammar{"prog",
                        "d",
                        {{"cmd",
                          "h",
                          {},
                          {{"asset", &Arguments::asset, "A", ""}, {"asset-id", &Arguments::asset_id, "I", ""}},
                          nullptr}}};
  // With two candidates the parser names them all rather than choosing one.
  const ParseOutcome ambiguous = parse_arguments(grammar, {"cmd", "--ass", "x"});
  EXPECT_EQ(ambiguous.status, 2);
  EXPECT_NE(shown(ambiguous.err).find("ambiguous option: --ass could match --asset, --asset-id"), std::string::npos);
  // An exact name wins over the longer names it is a prefix of.
  const ParseOutcome exact = parse_arguments(grammar, {"cmd", "--asset", "x"});
  ASSERT_TRUE(exact.arguments);
  EXPECT_EQ(exact.arguments->asset, "x");
}

}  // namespace
}  // namespace daxl::cli
