/*
 * Checks ListSplitter by splitting whole lists fed in pieces of several sizes and comparing each
 * line's number, bytes and too_long flag with the expected ones. A second test feeds 64 MiB with
 * no line end and checks that only the bound is kept. The split helper drives the splitter the way
 * a caller must: feed one piece, take lines until next_line gives nothing, and call last_line once
 * at the end.
 */
#include "daxl/cli/batch/list_lines.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace daxl::cli {
namespace {

// Mirrors ListLine with a defaulted equality, so that whole vectors of lines compare in one
// EXPECT_EQ.
struct Split {
  std::size_t number;
  std::string bytes;
  bool too_long;
  friend bool operator==(const Split&, const Split&) = default;
};

// gtest uses this to show a failing Split by its size, not by up to 64 KiB of bytes.
void PrintTo(const Split& line, std::ostream* out) {
  *out << line.number << ":" << line.bytes.size() << " bytes" << (line.too_long ? " (too long)" : "");
}

// Every line of `list`, fed in pieces of `piece` bytes.
std::vector<Split> split(const std::string& list, std::size_t piece) {
  ListSplitter splitter;
  std::vector<Split> lines;
  // Each piece is drained before the next is fed, as feed requires.
  for (std::size_t at = 0; at < list.size(); at += piece) {
    splitter.feed(std::string_view(list).substr(at, piece));
    while (auto line = splitter.next_line()) lines.push_back({line->number, line->bytes, line->too_long});
  }
  if (auto line = splitter.last_line()) lines.push_back({line->number, line->bytes, line->too_long});
  return lines;
}

TEST(ListSplitter, LinesEndAtLfOrCrLfWhateverThePieces) {
  const std::string at_bound(MAX_REQUEST_LINE_BYTES, 'a');
  const std::string over_bound(MAX_REQUEST_LINE_BYTES + 1, 'b');
  // over_bound.substr(1) is MAX_REQUEST_LINE_BYTES 'b's, the held part. In at_bound + "c\r\n", the
  // c is the one byte held past the bound, so the CR makes the line too long and is not taken as
  // part of a CR LF.
  const struct {
    std::string list;
    std::vector<Split> lines;
  } cases[] = {
      {"", {}},
      {"\n", {{1, "", false}}},
      {"a\nb", {{1, "a", false}, {2, "b", false}}},
      {"a\r\nb\r\n", {{1, "a", false}, {2, "b", false}}},
      {"a\rb\n\r\r\n", {{1, "a\rb", false}, {2, "\r", false}}},  // a lone CR is no line end
      {"tail\r", {{1, "tail\r", false}}},
      {" x \n\n#c\n", {{1, " x ", false}, {2, "", false}, {3, "#c", false}}},
      {at_bound + "\r\n" + at_bound, {{1, at_bound, false}, {2, at_bound, false}}},
      {over_bound + "\nz", {{1, over_bound.substr(1), true}, {2, "z", false}}},
      {at_bound + "c\r\n", {{1, at_bound, true}}},
      {over_bound + std::string(3 * MAX_REQUEST_LINE_BYTES, 'x'), {{1, over_bound.substr(1), true}}},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{65536}, c.list.size()}) {
      // c.list.size() is 0 for the empty list, and a piece of 0 would never advance the loop in
      // split.
      if (piece == 0) continue;
      // Only the first 20 bytes are shown, since some lists are hundreds of KiB.
      EXPECT_EQ(split(c.list, piece), c.lines) << c.list.substr(0, 20) << " in pieces of " << piece;
    }
  }
}

// A line without end is held only up to its bound, however much of it comes.
TEST(ListSplitter, HoldsNoMoreThanTheBoundOfALine) {
  ListSplitter splitter;
  const std::string block(1024 * 1024, 'x');
  // 64 blocks of 1 MiB without an LF: no line can end, so next_line must give nothing after each
  // one.
  for (int i = 0; i < 64; ++i) {
    splitter.feed(block);
    ASSERT_FALSE(splitter.next_line());
  }
  splitter.feed("\n");
  const auto line = splitter.next_line();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->too_long);
  EXPECT_EQ(line->bytes.size(), MAX_REQUEST_LINE_BYTES);
  // Capacity is checked, not just size. A line that had held all 64 MiB and was cut down
  // afterwards would keep its large buffer.
  EXPECT_LE(line->bytes.capacity(), 2 * MAX_REQUEST_LINE_BYTES);
}

}  // namespace
}  // namespace daxl::cli
