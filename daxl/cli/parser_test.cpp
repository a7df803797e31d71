#include "daxl/cli/parser.hpp"

#include <gtest/gtest.h>

namespace daxl::cli {
namespace {

ParseOutcome parse(const std::vector<std::string>& argv) { return parse_arguments(build_parser(), argv); }

struct ValueCase {
  std::vector<std::string> argv;
  std::map<std::string, std::string, std::less<>> values;
  bool json;
};

TEST(Parser, ValuesPrefixesAndOrdering) {
  const ValueCase cases[] = {
      {{"id", "--ty", "document", "--asset=test", "--sha", "00"},
       {{"type", "document"}, {"asset_id", "test"}, {"sha256", "00"}},
       false},
      {{"id", "--sha256=", "--type=a=b", "--asset-id=-x"},
       {{"type", "a=b"}, {"asset_id", "-x"}, {"sha256", ""}},
       false},
      {{"verify", "--j", "--as", "a.bin", "rec.txt"}, {{"record", "rec.txt"}, {"asset", "a.bin"}}, true},
      {{"verify", "rec.txt", "--asset", "one", "--asset=two"}, {{"record", "rec.txt"}, {"asset", "two"}}, false},
      {{"verify", "--", "--json"}, {{"record", "--json"}}, false},
      {{"verify-url", "https://records.example/x", "--json"}, {{"url", "https://records.example/x"}}, true},
      {{"inspect", "-"}, {{"record", "-"}}, false},
      {{"verify", "-", "--asset", "a.bin"}, {{"record", "-"}, {"asset", "a.bin"}}, false},
      {{"verify", "r", "--asset=-"}, {{"record", "r"}, {"asset", "-"}}, false},
  };
  for (const ValueCase& c : cases) {
    const ParseOutcome outcome = parse(c.argv);
    ASSERT_TRUE(outcome.arguments) << c.argv[0] << ": " << shown(outcome.err);
    EXPECT_EQ(outcome.arguments->command, c.argv[0]);
    EXPECT_EQ(outcome.arguments->values, c.values) << c.argv[1];
    EXPECT_EQ(outcome.arguments->flag("json"), c.json);
    EXPECT_TRUE(outcome.arguments->handler);
  }
}

TEST(Parser, HelpAndVersionGoToStandardOutput) {
  const ParseOutcome version = parse({"--vers"});
  EXPECT_EQ(shown(version.out), "daxl 0.1.4\n");
  EXPECT_EQ(version.status, 0);

  const ParseOutcome program = parse({"--help"});
  EXPECT_EQ(program.status, 0);
  EXPECT_NE(shown(program.out).find("Verify DAXL evidence without a central service."), std::string::npos);
  for (const CommandSpec& command : build_parser().commands) {
    EXPECT_NE(shown(program.out).find(command.help), std::string::npos) << command.name;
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
  };
  for (const ErrorCase& c : cases) {
    const ParseOutcome outcome = parse(c.argv);
    EXPECT_FALSE(outcome.arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(shown(outcome.out).empty());
    EXPECT_TRUE(shown(outcome.err).starts_with("usage: daxl")) << shown(outcome.err);
    EXPECT_NE(shown(outcome.err).find(c.message), std::string::npos) << shown(outcome.err);
  }
}

TEST(Parser, AmbiguousPrefixIsAnError) {
  const Grammar grammar{
      "prog", "d", {{"cmd", "h", {}, {{"asset", "asset", "A", ""}, {"asset-id", "id", "I", ""}}, nullptr}}};
  const ParseOutcome ambiguous = parse_arguments(grammar, {"cmd", "--ass", "x"});
  EXPECT_EQ(ambiguous.status, 2);
  EXPECT_NE(shown(ambiguous.err).find("ambiguous option: --ass could match --asset, --asset-id"), std::string::npos);
  // An exact name wins over the longer names it is a prefix of.
  const ParseOutcome exact = parse_arguments(grammar, {"cmd", "--asset", "x"});
  ASSERT_TRUE(exact.arguments);
  EXPECT_EQ(exact.arguments->value("asset"), "x");
}

}  // namespace
}  // namespace daxl::cli
