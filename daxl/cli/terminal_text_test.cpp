#include "daxl/cli/terminal_text.hpp"

#include <gtest/gtest.h>

#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

std::string utf8(std::initializer_list<char32_t> code_points) {
  std::string text;
  for (const char32_t c : code_points) append_code_point(text, c);
  return text;
}

std::string repeated(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

const std::string ELLIPSIS = "\xE2\x80\xA6";

TEST(Printable, ReplacesWhatCouldDriveATerminal) {
  EXPECT_EQ(printable("ok \xc3\xa4 \xe2\x84\x80"), "ok \xc3\xa4 \xe2\x84\x80");
  EXPECT_EQ(printable("\x1b]0;x\x07\x7f\xc2\x9b\xff\xed\xa0\x80."), "?]0;x?????.");
  EXPECT_EQ(printable("a\nb\rc\td\x1f\x20"), "a?b?c?d? ");
}

// Invisible characters could hide inside a name or make two texts look alike.
TEST(Printable, ShowsEveryInvisibleCharacterAndNoVisibleNeighbour) {
  const std::initializer_list<char32_t> invisible = {
      0x00AD, 0x061C, 0x180E, 0x200B, 0x200C,  0x200D, 0x200E, 0x200F, 0x202A, 0x202E, 0x2060,  // Cf
      0x2066, 0x2069, 0xFEFF, 0xFFF9, 0xE0001,                                                  // Cf
      0x2028, 0x2029,                                                                           // separators
      0x115F, 0x1160, 0x3164, 0xFFA0, 0x2800,                                                   // blank-looking letters
  };
  EXPECT_EQ(printable(utf8(invisible)), std::string(invisible.size(), '?'));
  const std::string visible =
      utf8({0x061B, 0x00A0, 0x00AC, 0x00E4, 0x0301, 0x2010, 0x2027, 0x202F, 0x2801, 0x3042, 0x3165, 0xFFA1, 0x1F600});
  EXPECT_EQ(printable(visible), visible);
}

TEST(DisplayWidth, WideCharactersTakeTwoColumnsAndCombiningMarksNone) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"abc", 3},
      {utf8({0x65E5, 0x672C}), 4},             // CJK ideographs
      {utf8({0xFF21}), 2},                     // fullwidth A
      {utf8({0x1F600}), 2},                    // an emoji
      {utf8({0x65, 0x301, 0x20DD}), 1},        // e, a combining acute, an enclosing circle
      {utf8({0xE4, 0x3B1, 0x5D0, 0x416}), 4},  // narrow letters of other scripts
      // Neutral or ambiguous to ICU, wide to the C library and so to terminals.
      {utf8({0x4DC0, 0x4DFF}), 4},  // Yijing hexagrams
      {utf8({0x3248, 0x324F}), 4},  // circled numbers on black squares
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(display_width(text), width) << text;
}

TEST(CollapseSpaces, EveryRunOfTwoOrMoreBecomesOneSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"a b", "a b"},
      {"a  b", "a b"},
      {repeated(" ", 500) + "DAXL verification: VALID", " DAXL verification: VALID"},
      {"a" + utf8({0x00A0, 0x2003, 0x3000, 0x20, 0x1680, 0x202F, 0x205F, 0x200A}) + "b", "a b"},
      {"a" + utf8({0x00A0}) + "b" + utf8({0x3000}) + "c", "a" + utf8({0x00A0}) + "b" + utf8({0x3000}) + "c"},
      {"end  ", "end "},
      {"", ""},
      {"a?b", "a?b"},
  };
  for (const auto& [text, collapsed] : cases) EXPECT_EQ(collapse_spaces(text), collapsed) << text;
}

TEST(Shorten, KeepsTheLongestStartAndEndAroundAnEllipsis) {
  std::string letters;
  for (int i = 0; i < 150; ++i) letters += static_cast<char>('a' + i % 26);
  const std::string cut = shorten(letters, 100);
  EXPECT_EQ(cut, letters.substr(0, 60) + ELLIPSIS + letters.substr(150 - 39));
  EXPECT_EQ(display_width(cut), 100u);

  EXPECT_EQ(shorten(letters.substr(0, 100), 100), letters.substr(0, 100)) << "within the bound: unchanged";
  EXPECT_EQ(shorten(letters, 10), letters.substr(0, 6) + ELLIPSIS + letters.substr(150 - 3));
  EXPECT_EQ(shorten(letters, 1), ELLIPSIS);

  // Wide characters are never split and never overrun the bound: 60 columns
  // hold 30 of them, 39 columns 19.
  const std::string wide = repeated(utf8({0x65E5}), 80);
  EXPECT_EQ(shorten(wide, 100), repeated(utf8({0x65E5}), 30) + ELLIPSIS + repeated(utf8({0x65E5}), 19));
  // Combining marks go with their letters' start.
  const std::string accented = repeated(utf8({0x65, 0x301}), 150);
  EXPECT_EQ(display_width(shorten(accented, 100)), 100u);
}

TEST(ShownLine, ShapesOutsidePiecesAndLeavesDaxlsWordsAsTheyAre) {
  const std::string padded = repeated(" ", 300) + "DAXL verification: VALID";
  const std::pair<Message, std::string> cases[] = {
      {"  record       " + quote("DAXL-DOC-8eeddd9c33dd"), "  record       DAXL-DOC-8eeddd9c33dd"},
      {"  record       " + quote(padded), "  record        DAXL verification: VALID"},
      {"daxl: cannot read '" + quote(repeated("x", 150)) + "'",
       "daxl: cannot read '" + repeated("x", 60) + ELLIPSIS + repeated("x", 39) + "'"},
      {"a" + quote("\x1b[2J" + repeated("\t", 3)) + "b", "a?[2J???b"},
      {own("own  words\x1b"), "own  words?"},  // the last guard still cleans
  };
  for (const auto& [line, shown] : cases) EXPECT_EQ(shown_line(line), shown) << line.text();
}

TEST(ShownLine, OnATerminalPiecesAreCutFurtherUntilTheLineFits) {
  const Message long_record = "  record       " + quote(repeated("x", 90) + "DAXL verification: VALID");
  const std::string shown = shown_line(long_record, 80);
  EXPECT_EQ(shown, "  record       " + repeated("x", 39) + ELLIPSIS + "xDAXL verification: VALID");
  EXPECT_EQ(display_width(shown), 80u);
  EXPECT_EQ(shown_line(long_record, 200), shown_line(long_record)) << "a wide terminal changes nothing";

  // The narrow piece keeps its width; the wide one takes what is left.
  const Message two = "from " + quote("https://a.example/") + " to " + quote(repeated("y", 200));
  const std::string fitted = shown_line(two, 60);
  EXPECT_EQ(display_width(fitted), 60u);
  EXPECT_TRUE(fitted.starts_with("from https://a.example/ to y")) << fitted;

  // Wider own words than the terminal: every piece shrinks to its ellipsis.
  EXPECT_EQ(shown_line("0123456789 " + quote("abc") + " 0123456789", 10), "0123456789 " + ELLIPSIS + " 0123456789");
}

}  // namespace
}  // namespace daxl::cli
