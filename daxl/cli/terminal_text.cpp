#include "daxl/cli/terminal_text.hpp"

#include <locale.h>
#include <unicode/uchar.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";  // U+2026
constexpr std::size_t HEAD_PERCENT = 60;

// Letters that show as blank space on a terminal: Hangul fillers and the
// braille blank. ICU calls them letters or symbols, not spaces.
constexpr std::array<char32_t, 5> BLANK_LOOKING = {0x115F, 0x1160, 0x3164, 0xFFA0, 0x2800};

// White space that a run of which is collapsed; the controls among white
// space are shown as '?' before.
constexpr std::array<char32_t, 6> COLLAPSED_SPACES = {0x0020, 0x00A0, 0x1680, 0x202F, 0x205F, 0x3000};

bool hidden(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_surrogate(c)) return true;
  if (c < 0x80) return false;
  return c == 0x2028 || c == 0x2029 || u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR ||
         std::find(BLANK_LOOKING.begin(), BLANK_LOOKING.end(), c) != BLANK_LOOKING.end();
}

bool collapsed_space(char32_t c) {
  return (c >= 0x2000 && c <= 0x200A) ||
         std::find(COLLAPSED_SPACES.begin(), COLLAPSED_SPACES.end(), c) != COLLAPSED_SPACES.end();
}

// The columns the C library gives a character under a UTF-8 locale, whatever
// the program's own locale; -1 for one it calls unprintable, or when no UTF-8
// locale is installed.
int c_library_columns(char32_t c) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (!utf8) return -1;
  const locale_t previous = uselocale(utf8);
  const int columns = wcwidth(static_cast<wchar_t>(c));
  uselocale(previous);
  return columns;
}

// Never fewer columns than a terminal draws, or a line counted to fit would
// wrap and its end start a row of its own. Terminals and tmux take their
// widths from the C library, which draws some characters wide that ICU's East
// Asian Width does not (the Yijing hexagrams U+4DC0..U+4DFF, U+3248..U+324F):
// the wider of the two counts.
std::size_t columns_of(char32_t c) {
  if (c < 0x80) return 1;
  const auto category = u_charType(static_cast<UChar32>(c));
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK) return 0;
  const auto width = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  const std::size_t columns = width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
  return std::max<std::size_t>(columns, std::max(c_library_columns(c), 0));
}

// The characters of a text with their byte offsets and widths.
struct Character {
  std::size_t start;
  std::size_t columns;
};

std::vector<Character> characters_of(std::string_view text) {
  std::vector<Character> characters;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    characters.push_back({start, columns_of(next_code_point(text, pos))});
  }
  return characters;
}

// The piece as a text stream shows it, before any fitting to a terminal.
std::string shaped_piece(std::string_view piece) {
  return shorten(collapse_spaces(printable(piece)), MAX_PIECE_COLUMNS);
}

// The widest each piece may be so that all of them fit in `available`
// columns together: the narrow ones keep their width and the rest share what
// is left equally. At least one column, for the "…".
std::size_t piece_cap(std::vector<std::size_t> widths, std::size_t available) {
  std::sort(widths.begin(), widths.end());
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const std::size_t share = available / (widths.size() - i);
    if (widths[i] > share) return std::max<std::size_t>(share, 1);
    available -= widths[i];
  }
  return std::max<std::size_t>(available, 1);
}

}  // namespace

std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(text, pos);
    const bool not_utf8 = c == 0xFFFD && pos - start == 1;  // a byte that begins no character
    if (hidden(c) || not_utf8) {
      shown.push_back('?');
    } else {
      shown.append(text.substr(start, pos - start));
    }
  }
  return shown;
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t pos = 0; pos < text.size();) width += columns_of(next_code_point(text, pos));
  return width;
}

std::string collapse_spaces(std::string_view text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const bool space = collapsed_space(next_code_point(text, pos));
    const std::size_t first_end = pos;
    for (std::size_t next = pos; space && next < text.size() && collapsed_space(next_code_point(text, next));)
      pos = next;
    collapsed.append(pos == first_end ? text.substr(start, pos - start) : " ");
  }
  return collapsed;
}

std::string shorten(std::string_view text, std::size_t columns) {
  if (display_width(text) <= columns) return std::string(text);
  const std::vector<Character> characters = characters_of(text);
  const std::size_t head_columns = columns * HEAD_PERCENT / 100;
  const std::size_t tail_columns = columns - 1 - head_columns;
  std::size_t head_end = 0, used = 0;
  for (; head_end < characters.size() && used + characters[head_end].columns <= head_columns; ++head_end)
    used += characters[head_end].columns;
  std::size_t tail_start = characters.size();
  used = 0;
  for (; tail_start > head_end && used + characters[tail_start - 1].columns <= tail_columns; --tail_start)
    used += characters[tail_start - 1].columns;
  const std::size_t head_bytes = head_end < characters.size() ? characters[head_end].start : text.size();
  const std::size_t tail_byte = tail_start < characters.size() ? characters[tail_start].start : text.size();
  return std::string(text.substr(0, head_bytes)) + std::string(ELLIPSIS) + std::string(text.substr(tail_byte));
}

std::string shown_line(const Message& line, std::optional<std::size_t> terminal_columns) {
  std::vector<std::string> parts;
  std::vector<std::size_t> piece_widths;
  std::size_t own_columns = 0;
  for (const Message::Segment& segment : line.segments()) {
    if (segment.quoted) {
      parts.push_back(shaped_piece(segment.text));
      piece_widths.push_back(display_width(parts.back()));
    } else {
      parts.push_back(printable(segment.text));
      own_columns += display_width(parts.back());
    }
  }
  const std::size_t piece_columns = std::accumulate(piece_widths.begin(), piece_widths.end(), std::size_t{0});
  if (terminal_columns && own_columns + piece_columns > *terminal_columns) {
    const std::size_t available = *terminal_columns > own_columns ? *terminal_columns - own_columns : 0;
    const std::size_t cap = piece_cap(piece_widths, available);
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (line.segments()[i].quoted) parts[i] = shorten(parts[i], cap);
  }
  std::string shown;
  for (const std::string& part : parts) shown += part;
  return printable(shown);
}

}  // namespace daxl::cli
