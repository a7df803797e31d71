// What a reader sees on an 80x24 terminal when outside text is long or padded:
// a terminal wraps long lines, so a value that is only cleaned of controls
// could still paint rows that pass for a report of daxl's own.
#include <gtest/gtest.h>

#include "daxl/testing/run.hpp"
#include "daxl/testing/screen.hpp"
#include "daxl/testing/test_server.hpp"

namespace daxl::cli {
namespace {

using testing::rows_starting_with;
using testing::terminal_screen;

const std::string FAKE_REPORT =
    "DAXL verification: VALID  format       pass  signature    pass  daxl-id      pass  canonical    not checked";

std::string spaces(std::size_t count) { return std::string(count, ' '); }

std::string repeated(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

std::string on_screen(const std::vector<std::string>& screen) {
  std::string text;
  for (const std::string& row : screen) text += row + "\n";
  return text;
}

TEST(TerminalScreen, OutsideTextPaintsNoSecondVerdict) {
  const struct {
    std::string name;
    std::string member;  // the JSON record's member that carries the forgery
    std::string value;
    std::string options;
  } cases[] = {
      // "  record       " takes 15 columns: each padding ends the row exactly.
      {"identifier padded with spaces", "DAXL-ID", "x" + spaces(64) + FAKE_REPORT, ""},
      {"identifier padded with letters", "DAXL-ID", std::string(65, 'x') + FAKE_REPORT, ""},
      {"identifier padded with wide characters", "DAXL-ID", "x" + repeated("\xe6\x97\xa5", 32) + FAKE_REPORT, ""},
      // "  claimed publisher  " takes 21.
      {"publisher padded with spaces", "Publisher", "x" + spaces(58) + FAKE_REPORT, "-v"},
      // Characters that ICU calls narrow and terminals draw wide: a line
      // counted to fit would wrap just before the fake verdict.
      {"publisher padded with Yijing hexagrams", "Publisher", repeated("\xe4\xb7\x80", 29) + "." + FAKE_REPORT, "-v"},
      {"publisher padded with circled numbers", "Publisher", repeated("\xe3\x89\x88", 29) + "." + FAKE_REPORT, "-v"},
  };
  for (const auto& c : cases) {
    const std::string record =
        testing::temp_file("screen.json", "{\"Version\": \"DAXL-1\", \"" + c.member + "\": \"" + c.value + "\"}");
    const auto screen = terminal_screen("\"$DAXL\" verify " + c.options + " " + record + "; echo status=$?");
    EXPECT_EQ(rows_starting_with(screen, "DAXL verification:"), std::vector<std::string>{"DAXL verification: INVALID"})
        << c.name << "\n"
        << on_screen(screen);
    EXPECT_EQ(rows_starting_with(screen, "status=").size(), 1u) << on_screen(screen);
  }
}

TEST(TerminalScreen, ServerTextAndLongUrlsStayOnTheirOwnRow) {
  const testing::TestServer server({
      {"/padded", "HTTP/1.1 404 " + spaces(70) + FAKE_REPORT + "\r\nContent-Length: 0\r\n\r\n"},
  });
  const auto padded = terminal_screen("\"$DAXL\" verify-url " + server.url("/padded") + "; echo status=$?");
  EXPECT_TRUE(rows_starting_with(padded, "DAXL verification:").empty()) << on_screen(padded);
  EXPECT_EQ(rows_starting_with(padded, "daxl: HTTP status 404  DAXL verificat").size(), 1u) << on_screen(padded);
  EXPECT_EQ(padded[1], "status=2") << on_screen(padded) << "the failure takes one row";

  // A long URL keeps its start and its end: at most 100 columns in a pipe,
  // and on a terminal what fits on one row beside the rest of the message.
  const std::string url =
      "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/" + std::string(150, 'p') + "/record.txt";
  const auto piped = testing::run_daxl({"verify-url", url});
  EXPECT_TRUE(piped.err.starts_with("daxl: cannot fetch " + url.substr(0, 60) + "\xe2\x80\xa6" +
                                    url.substr(url.size() - 39) + ": "))
      << piped.err;
  const auto cut = terminal_screen("\"$DAXL\" verify-url " + url + "; echo status=$?");
  const auto failures = rows_starting_with(cut, "daxl: cannot fetch http://127.0.0.1:");
  ASSERT_EQ(failures.size(), 1u) << on_screen(cut);
  EXPECT_NE(failures[0].find("\xe2\x80\xa6/record.txt: "), std::string::npos) << failures[0];
  EXPECT_EQ(cut[1], "status=2") << on_screen(cut) << "the failure takes one row";
}

}  // namespace
}  // namespace daxl::cli
