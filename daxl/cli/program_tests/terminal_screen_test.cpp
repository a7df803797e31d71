// What a reader sees on 80- and 40-column terminals when outside text is long
// or padded: a terminal wraps long lines, so a value that is only cleaned of
// controls could still paint rows that pass for a report of daxl's own.
#include <gtest/gtest.h>

#include <algorithm>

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

const std::string MARK = "  \xE2\x86\xB3 ";

// The text without its spaces, and without the milliseconds that libcurl's
// messages count ("after 0 ms"), which differ from run to run.
std::string without_spaces(std::string text) {
  std::erase(text, ' ');
  while (text.ends_with('\n')) text.pop_back();
  for (std::size_t at = 0; (at = text.find("after", at)) != std::string::npos;) {
    at += 5;
    const std::size_t digits = text.find_first_not_of("0123456789", at);
    if (digits != std::string::npos && digits > at && text.compare(digits, 2, "ms") == 0) text.erase(at, digits - at);
  }
  return text;
}

// What the rows of a screen say, read back: each row that begins with the
// continuation mark joined to the one before it, without the mark; the
// spaces where rows broke may go, so spaces are left out.
std::string read_back(const std::vector<std::string>& screen) {
  std::string text;
  for (const std::string& row : screen) {
    if (row.starts_with(MARK)) {
      text += row.substr(MARK.size());
    } else {
      text += (text.empty() ? "" : "\n") + row;
    }
  }
  return without_spaces(text);
}

// The script's standard output and error as a terminal of `columns` shows
// them: the rows from the first to the status line, which is checked.
std::vector<std::string> screen_of(const std::string& script, int columns, int expected_status) {
  std::vector<std::string> screen = terminal_screen(script + " 2>&1; echo status=$?", columns, 60);
  const auto status =
      std::find_if(screen.begin(), screen.end(), [](const std::string& row) { return row.starts_with("status="); });
  EXPECT_NE(status, screen.end()) << on_screen(screen);
  if (status == screen.end()) return screen;
  EXPECT_EQ(*status, "status=" + std::to_string(expected_status)) << on_screen(screen);
  screen.erase(status, screen.end());
  return screen;
}

// On a terminal the report is the one a pipe gets, broken into rows that
// daxl marks as its own continuations: none wrapped by the terminal, none
// begun by outside text, nothing cut.
void expect_whole_in_rows(const std::string& script, int expected_status) {
  const testing::RunResult piped = testing::run_shell(script + " 2>&1");
  for (const int columns : {80, 40}) {
    const std::vector<std::string> screen = screen_of(script, columns, expected_status);
    // A row that the terminal wrapped would begin without the mark.
    EXPECT_EQ(read_back(screen), without_spaces(piped.out)) << columns << " columns\n" << on_screen(screen);
  }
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
      {"publisher padded with Greek letters", "Publisher", repeated("\xce\xb1", 29) + "." + FAKE_REPORT, "-v"},
      // JSON keeps a string's spaces: its rows break instead.
      {"evidence padded for inspect", "Evidence", "x" + spaces(200) + FAKE_REPORT, "--json"},
  };
  for (const auto& c : cases) {
    const std::string record =
        testing::temp_file("screen.json", "{\"Version\": \"DAXL-1\", \"" + c.member + "\": \"" + c.value + "\"}");
    const std::string script = "\"$DAXL\" verify " + c.options + " " + record;
    for (const int columns : {80, 40}) {
      const auto screen = screen_of(script, columns, 1);
      EXPECT_EQ(rows_starting_with(screen, "DAXL verification:").size(), c.options == "--json" ? 0u : 1u)
          << c.name << "\n"
          << on_screen(screen);
      EXPECT_EQ(rows_starting_with(screen, "DAXL verification: INVALID").size(), c.options == "--json" ? 0u : 1u);
    }
    expect_whole_in_rows(script, 1);
    expect_whole_in_rows("\"$DAXL\" inspect " + record, 0);
  }
}

TEST(TerminalScreen, ServerTextAndLongUrlsStayWhole) {
  const testing::TestServer server({
      {"/padded", "HTTP/1.1 404 " + spaces(70) + FAKE_REPORT + "\r\nContent-Length: 0\r\n\r\n"},
  });
  const std::string padded = "\"$DAXL\" verify-url " + server.url("/padded");
  const auto screen = screen_of(padded, 80, 2);
  EXPECT_TRUE(rows_starting_with(screen, "DAXL verification:").empty()) << on_screen(screen);
  expect_whole_in_rows(padded, 2);

  // A long URL keeps its start and its end, at most 100 columns; on a
  // terminal it moves whole onto a row of its own where it fits.
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/" + std::string(60, 'p');
  const auto piped = testing::run_daxl({"verify-url", url});
  EXPECT_TRUE(piped.err.starts_with("daxl: cannot fetch " + url + ": ")) << piped.err;
  expect_whole_in_rows("\"$DAXL\" verify-url " + url, 2);
  const auto moved = screen_of("\"$DAXL\" verify-url " + url, 100, 2);
  ASSERT_GE(moved.size(), 2u) << on_screen(moved);
  EXPECT_EQ(moved[0], "daxl: cannot fetch") << on_screen(moved);
  EXPECT_TRUE(moved[1].starts_with(MARK + url + ":")) << on_screen(moved);

  const std::string longer = url + std::string(100, 'q') + "/record.txt";
  const auto cut = testing::run_daxl({"verify-url", longer});
  EXPECT_TRUE(cut.err.starts_with("daxl: cannot fetch " + longer.substr(0, 60) + "\xe2\x80\xa6" +
                                  longer.substr(longer.size() - 39) + ": "))
      << cut.err;
  expect_whole_in_rows("\"$DAXL\" verify-url " + longer, 2);
}

}  // namespace
}  // namespace daxl::cli
