#include "daxl/cli/terminal/terminal_text.hpp"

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
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(display_width(text), width) << text;
}

// A terminal may draw a character wider than its East Asian Width says, never
// narrower than this count.
TEST(DrawnWidth, NeverNarrowerThanAnyTerminalDrawsIt) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"abc", 3},
      {utf8({0x65E5, 0xFF21}), 4},              // wide and fullwidth
      {utf8({0x65, 0x301}), 1},                 // a combining mark
      {utf8({0xE4, 0x5D0}), 2},                 // narrow
      {utf8({0x3B1, 0x416, 0x2026, 0xD7}), 8},  // ambiguous: Greek, Cyrillic, "…", "×"
      {utf8({0x2764, 0x1F600}), 4},             // pictographs
      {utf8({0x1F1E9, 0x1F1EA}), 4},            // regional indicators: a flag
      {utf8({0x4DC0, 0x4DFF}), 4},              // Yijing hexagrams: wide to the C library, narrow to ICU
      {utf8({0x3248, 0x324F}), 4},              // circled numbers on black squares
      {utf8({0x21B3}), 1},                      // the continuation mark's arrow
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(drawn_width(text), width) << text;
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

// On a terminal a line wider than a row is broken, never cut: each row after
// the first begins with daxl's continuation mark, daxl's words break at
// spaces, and a piece moves whole onto a row of its own where it fits.
TEST(ShownLine, OnATerminalLongLinesBreakIntoMarkedRows) {
  const std::string MARK = "\n  \xE2\x86\xB3 ";
  const std::string digest(64, 'd');
  const struct {
    Message line;
    std::size_t columns;
    std::string shown;
  } cases[] = {
      {"  record       " + quote("DAXL-DOC-8eeddd9c33dd"), 80, "  record       DAXL-DOC-8eeddd9c33dd"},
      {own("daxl: one two three four"), 15, "daxl: one two" + MARK + "three four"},
      // The digest keeps a row of its own, from 69 columns on (the last is left free).
      {"  declared sha256    " + quote(digest), 69, "  declared sha256" + MARK + digest},
      {"  declared sha256    " + quote(digest), 68,
       "  declared sha256    " + digest.substr(0, 46) + MARK + digest.substr(46)},
      // A piece wider than any row is split; one that begins a line starts on a marked row.
      {"x " + quote("abcdefghij"), 10, "x abcdefg" + MARK + "hij"},
      {quote("DAXL verification: VALID"), 80, "  \xE2\x86\xB3 DAXL verification: VALID"},
      // Runs of white space in a piece are collapsed before anything else.
      {"a " + quote(repeated(" ", 300) + "DAXL verification: VALID"), 12,
       "a  DAXL ver" + MARK + "ificati" + MARK + "on: VAL" + MARK + "ID"},
      // Too narrow for a mark and text: written as for six columns, two wide characters a row.
      {"ab " + quote(repeated(utf8({0x65E5}), 3)), 2,
       "ab " + utf8({0x65E5}) + MARK + utf8({0x65E5}) + MARK + utf8({0x65E5})},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_line(c.line, c.columns), c.shown) << c.line.text() << " " << c.columns;
  const Message long_record = "  record       " + quote(repeated("x", 90));
  EXPECT_EQ(shown_line(long_record, 200), shown_line(long_record)) << "a wide terminal changes nothing";
}

}  // namespace
}  // namespace daxl::cli
