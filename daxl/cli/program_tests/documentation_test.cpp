// The man page and the shell completions keep up with the grammar.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "daxl/cli/grammar.hpp"
#include "daxl/testing/run.hpp"
#include "daxl/version.hpp"

namespace daxl::cli {
namespace {

using testing::read_text;
using testing::source_path;

// roff writes each "-" of an option as "\-".
std::string in_roff(std::string_view text) {
  // Example: "--asset" becomes "\-\-asset", the form the option must take in the roff source for
  // the man-page search to find it.
  std::string out;
  for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// Whether the line is a case label ("verify|verify-url)") with `command`
// among its alternatives.
bool labels(std::string_view line, std::string_view command) {
  // Drops leading spaces and tabs; on an all-blank line find_first_not_of gives npos, which
  // std::min clamps to the size, leaving an empty view.
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  std::string_view label = line.substr(0, line.find(')'));
  // A line without ')' keeps its full length here and is no label; neither is one whose text
  // before ')' holds anything but lowercase letters, '|' and '-', so lines such as "  *)" or
  // "foo() {" are rejected.
  if (label.size() == line.size() || label.find_first_not_of("abcdefghijklmnopqrstuvwxyz|-") != std::string::npos)
    return false;
  for (;;) {
    // Walks the alternatives left to right: for "verify|verify-url" and command "verify-url", the
    // piece "verify" differs, the prefix through the bar is dropped, and the last piece, taken
    // whole once bar is npos, matches; exact comparison keeps "verify" from matching "verify-url".
    const std::size_t bar = label.find('|');
    if (label.substr(0, bar) == command) return true;
    if (bar == std::string_view::npos) return false;
    label.remove_prefix(bar + 1);
  }
}

// The part of a completion script that handles one command: from the line
// that names it as a case label up to the end of that case (";;").
std::string command_case(const std::string& script, std::string_view command) {
  for (std::size_t begin = 0; begin < script.size();) {
    const std::size_t end = std::min(script.find('\n', begin), script.size());
    if (labels(std::string_view(script).substr(begin, end - begin), command))
      return script.substr(begin, script.find(";;", begin) - begin);
    begin = end + 1;
  }
  return "";
}

TEST(Documentation, EveryOptionIsInTheManPageAndBothCompletions) {
  const std::string man = read_text(source_path("share/man/daxl.1"));
  const std::string bash = read_text(source_path("share/completions/daxl.bash"));
  const std::string zsh = read_text(source_path("share/completions/_daxl"));
  // Every command and every option in the grammar must show up in all three documents, so adding
  // one to the grammar without documenting it fails here.
  for (const CommandSpec& command : command_grammar().commands) {
    EXPECT_NE(man.find(in_roff(command.name)), std::string::npos) << command.name;
    const std::string bash_case = command_case(bash, command.name);
    const std::string zsh_case = command_case(zsh, command.name);
    ASSERT_FALSE(bash_case.empty()) << command.name;
    ASSERT_FALSE(zsh_case.empty()) << command.name;
    for (const OptionSpec& option : command.options) {
      const std::string name = "--" + std::string(option.name);
      EXPECT_NE(man.find(in_roff(name)), std::string::npos) << name;
      EXPECT_NE(bash_case.find(name), std::string::npos) << command.name << " " << name;
      EXPECT_NE(zsh_case.find(name), std::string::npos) << command.name << " " << name;
      if (!option.short_name) continue;
      const std::string short_name = std::string{'-', option.short_name};
      EXPECT_NE(man.find(in_roff(short_name)), std::string::npos) << short_name;
      // A short option must be followed by a space in bash and by a comma in zsh, so the check
      // cannot be met by "-v" found inside a longer word such as "--verbose".
      EXPECT_NE(bash_case.find(short_name + " "), std::string::npos) << command.name << " " << short_name;
      EXPECT_NE(zsh_case.find(short_name + ","), std::string::npos) << command.name << " " << short_name;
    }
  }
}

// Bash splits "--asset=FILE" at "="; the value is completed like a separate one.
TEST(Documentation, BashCompletesTheValuesOfOptions) {
  const std::string folder =
      std::filesystem::path(testing::temp_file("completion/model.bin", "")).parent_path().string();
  // Each complete_line call sets COMP_LINE, COMP_POINT, COMP_WORDS and COMP_CWORD as bash would
  // for the line, with "=" as a word of its own, calls _daxl and prints its replies on one line.
  const std::string script =
      "source /usr/share/bash-completion/bash_completion\n"
      "source '" +
      source_path("share/completions/daxl.bash") +
      "'\n"
      "cd '" +
      folder +
      "'\n"
      "complete_line() {\n"
      "  COMP_LINE=$1; COMP_POINT=${#COMP_LINE}; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
      "  COMPREPLY=(); _daxl; echo \"${COMPREPLY[*]}\"\n"
      "}\n"
      "complete_line 'daxl verify r --asset=mo' daxl verify r --asset = mo\n"
      "complete_line 'daxl verify-url u --asset=mo' daxl verify-url u --asset = mo\n"
      "complete_line 'daxl verify-url u --key mo' daxl verify-url u --key mo\n"
      "complete_line 'daxl id --type=pi' daxl id --type = pi\n";
  const auto result = testing::run_program("bash", {"-c", script});
  EXPECT_EQ(result.out, "model.bin\nmodel.bin\nmodel.bin\npipeline\n") << result.err;
}

TEST(Documentation, ManPageNamesTheVersion) {
  const std::string man = read_text(source_path("share/man/daxl.1"));
  EXPECT_NE(man.find("\"daxl " + std::string(VERSION) + "\""), std::string::npos) << man.substr(0, 200);
}

// The README's example trust file is one that daxl reads: it has no entry
// for the sample's publisher, so the key check says so.
TEST(Documentation, ReadmeTrustFileIsUsable) {
  const std::string readme = read_text(source_path("README.md"));
  const std::size_t begin = readme.find("    # trust.txt:");
  ASSERT_NE(begin, std::string::npos);
  std::string file;
  // Collects lines while they are indented by four spaces or empty, stopping at an indented prompt
  // "    $ "; indented lines lose their four spaces and empty lines stay empty.
  for (std::size_t at = begin; readme.compare(at, 4, "    ") == 0 || readme[at] == '\n';) {
    const std::size_t end = readme.find('\n', at);
    if (readme.compare(at, 6, "    $ ") == 0) break;
    file += readme[at] == '\n' ? "\n" : readme.substr(at + 4, end - at - 4) + "\n";
    at = end + 1;
  }
  const auto result = testing::run_daxl({"verify", "-v", source_path("testdata/samples/valid.txt"), "--trust",
                                         testing::temp_file("readme-trust.txt", file)});
  // Status 1 with the "no entry" message shows the file was read and the key check ran against it;
  // an unreadable trust file gives status 2, as main_test shows.
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.out.find("has no entry for the publisher \"Example Publisher\""), std::string::npos) << result.out;
}

TEST(Documentation, ZshCompletionParses) {
  const auto result = testing::run_program("zsh", {"-n", source_path("share/completions/_daxl")});
  EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace daxl::cli
