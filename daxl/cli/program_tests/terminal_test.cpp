// Text daxl did not make (record values, file names, arguments, URLs) reaches
// the terminal cleaned, in reports and failure messages alike.
#include <gtest/gtest.h>

#include "daxl/core/text.hpp"
#include "daxl/testing/run.hpp"

namespace daxl::cli {
namespace {

using testing::run_daxl;
using testing::temp_file;

// Nothing that could start a terminal sequence or reorder the text: C0
// controls but LF, DEL, C1 controls and the bidirectional formatting marks.
void expect_terminal_safe(const std::string& text) {
  // Checks bytes first: each must be LF, or at least 0x20 and not 0x7f, so ESC, CR, tab and the
  // other C0 controls fail here; bytes of 0x80 and above pass this loop and are judged by code
  // point below.
  for (const unsigned char byte : text) EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7f)) << text;
  std::vector<char32_t> forbidden = {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C,
                                     0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069};
  // The C1 controls U+0080 to U+009F take two bytes each in UTF-8, so the byte loop cannot see
  // them; they are encoded and searched for as text, like the bidirectional marks.
  for (char32_t c = 0x80; c <= 0x9F; ++c) forbidden.push_back(c);
  for (const char32_t c : forbidden) {
    std::string encoded;
    append_code_point(encoded, c);
    EXPECT_EQ(text.find(encoded), std::string::npos) << "U+" << std::hex << unsigned(c) << " in " << text;
  }
}

// Each case puts control or bidirectional characters into a path, option, type or URL that daxl
// refuses with status 2; the expected message shows each such code point as a single '?', so the
// three bytes of the mark in the second case leave one '?'.
TEST(Terminal, FailureMessagesShowOutsideTextCleaned) {
  const struct {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"verify", "/nonexistent/\x1b]0;owned\x07.txt"}, "daxl: cannot read '/nonexistent/?]0;owned?.txt'"},
      {{"verify",
        "/nonexistent/a\xe2\x80\xae"
        "txt.exe"},
       "daxl: cannot read '/nonexistent/a?txt.exe'"},
      {{"verify",
        "/nonexistent/\xc2\x9b"
        "2J\n"},
       "daxl: cannot read '/nonexistent/?2J?'"},
      {{"id", "--type", "\x1b[31mmodel", "--asset-id", "x", "--sha256", "0"}, "unsupported asset type: ?[31mmodel"},
      {{"verify-url", "https://records.example:1\x1b]52;c;eA==\x07/"}, "records.example:1?]52;c;eA==?/"},
      {{"verify", "--\x1b[2Jjson"}, "daxl verify: error: unrecognized argument: --?[2Jjson"},
      {{"verif\ny"}, "invalid command 'verif?y'"},
  };
  for (const auto& c : cases) {
    const auto result = run_daxl(c.args);
    EXPECT_EQ(result.status, 2) << c.shown;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.shown), std::string::npos) << result.err;
    expect_terminal_safe(result.err);
  }
}

// The DAXL-ID arrives as a JSON escape that daxl decodes before printing; the report's last line
// must show the decoded value cleaned, and the third case shows the newline turned to '?' and the
// run of spaces after it cut to one.
TEST(Terminal, RecordValuesInTheReportAreCleaned) {
  const struct {
    std::string json_daxl_id;
    std::string shown;
  } cases[] = {
      {"\\u001b[5A\\u001b[2KDAXL verification: VALID", "?[5A?[2KDAXL verification: VALID"},
      {"x\\u001b]52;c;ZXZpbA==\\u0007", "x?]52;c;ZXZpbA==?"},
      {"x\\n  signature    pass", "x? signature pass"},
      {"\\u009b2J\\u202eDILAV", "?2J?DILAV"},
      {"DAXL-DOC-\\ud800", "DAXL-DOC-?"},  // an unpaired surrogate: shown, not a failure
  };
  for (const auto& c : cases) {
    const std::string record =
        temp_file("record.json", "{\"Version\": \"DAXL-1\", \"DAXL-ID\": \"" + c.json_daxl_id + "\"}");
    const auto result = run_daxl({"verify", record});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(result.out.starts_with("DAXL verification: INVALID\n")) << result.out;
    EXPECT_TRUE(result.out.ends_with("\n  record       " + c.shown + "\n")) << result.out;
    expect_terminal_safe(result.out);
  }
}

}  // namespace
}  // namespace daxl::cli
