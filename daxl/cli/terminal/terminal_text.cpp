#include "daxl/cli/terminal/terminal_text.hpp"

#include <locale.h>
#include <unicode/uchar.h>
#include <wchar.h>

#include <algorithm>
#include <array>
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

bool is_printable_ascii(char c) { return c >= 0x20 && c < 0x7F; }

bool collapsed_space(char32_t c) {
  return (c >= 0x2000 && c <= 0x200A) ||
         std::find(COLLAPSED_SPACES.begin(), COLLAPSED_SPACES.end(), c) != COLLAPSED_SPACES.end();
}

std::size_t columns_of(char32_t c) {
  if (c < 0x80) return 1;
  const auto category = u_charType(static_cast<UChar32>(c));
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK) return 0;
  const auto width = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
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

// Never fewer columns than any terminal draws, or a line counted to fit would
// wrap and its end start a row of its own: East Asian Ambiguous characters
// (which a terminal set for East Asian text draws wide), pictographs and emoji
// such as the regional indicators (which many draw wide) two, and never fewer than the C library's wcwidth, which
// terminals and tmux use and which draws some characters wide that ICU calls
// narrow (the Yijing hexagrams U+4DC0..U+4DFF, U+3248..U+324F).
std::size_t drawn_columns(char32_t c) {
  if (c < 0x80) return 1;
  const auto category = u_charType(static_cast<UChar32>(c));
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK) return 0;
  const auto width = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  if (width == U_EA_WIDE || width == U_EA_FULLWIDTH || width == U_EA_AMBIGUOUS ||
      u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC) ||
      u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION))
    return 2;
  return std::max(c_library_columns(c), 1);
}

// The characters of a text with their byte offsets and widths.
struct Character {
  std::size_t start;
  std::size_t columns;
};

std::vector<Character> characters_of(std::string_view text) {
  std::vector<Character> characters;
  characters.reserve(text.size());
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

// Lays a line out in rows no wider than `fill` columns, every row after the
// first begun with the continuation mark: daxl's own words break at spaces;
// an outside piece moves whole onto a row of its own when it fits there, and
// only a piece wider than such a row is split. A row always takes at least
// one character, so that laying out always ends.
class Rows {
 public:
  explicit Rows(std::size_t fill) : fill_(fill) {}

  // Starts the line on a continuation row, for a line that would begin with
  // outside text.
  void begin_continued() {
    text_ = CONTINUATION_MARK;
    row_start_ = text_.size();
    used_ = CONTINUATION_COLUMNS;
  }

  void own_words(std::string_view words) {
    for (std::size_t start = 0; start < words.size();) {
      if (words[start] == ' ') {
        if (room() > 0) put(" ", 1);  // else the row breaks here, and the space goes
        ++start;
        continue;
      }
      const std::size_t end = std::min(words.find(' ', start), words.size());
      whole(words.substr(start, end - start));
      start = end;
    }
  }

  void piece(std::string_view piece) { whole(piece); }

  std::string text() && { return std::move(text_); }

 private:
  // On this row, else on a row of its own, else split.
  void whole(std::string_view part) {
    const std::size_t width = drawn_width(part);
    if (width <= room()) return put(part, width);
    if (width <= fill_ - std::min(fill_, CONTINUATION_COLUMNS)) {
      new_row();
      return put(part, width);
    }
    for (std::size_t pos = 0; pos < part.size();) {
      const std::size_t start = pos;
      const std::size_t columns = drawn_columns(next_code_point(part, pos));
      if (columns > room() && holds_text_) new_row();
      put(part.substr(start, pos - start), columns);
    }
  }

  void new_row() {
    // Spaces where a row breaks would only pad it.
    while (text_.size() > row_start_ && text_.ends_with(' ')) text_.pop_back();
    text_ += '\n';
    text_ += CONTINUATION_MARK;
    row_start_ = text_.size();
    used_ = CONTINUATION_COLUMNS;
    holds_text_ = false;
  }

  void put(std::string_view part, std::size_t columns) {
    text_ += part;
    used_ += columns;
    holds_text_ = true;
  }

  std::size_t room() const { return fill_ > used_ ? fill_ - used_ : 0; }

  const std::size_t fill_;
  std::string text_;
  std::size_t row_start_ = 0;  // where the row's text begins, after its mark
  std::size_t used_ = 0;
  bool holds_text_ = false;  // the row holds more than its continuation mark
};

}  // namespace

std::string printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // Runs of printable ASCII, most of any text, are taken whole.
    const std::size_t start = pos;
    while (pos < text.size() && is_printable_ascii(text[pos])) ++pos;
    shown.append(text.substr(start, pos - start));
    if (pos == text.size()) break;
    const std::size_t character = pos;
    const char32_t c = next_code_point(text, pos);
    const bool not_utf8 = c == 0xFFFD && pos - character == 1;  // a byte that begins no character
    if (not_utf8 || hidden(c)) {
      shown.push_back('?');
    } else {
      shown.append(text.substr(character, pos - character));
    }
  }
  return shown;
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t pos = 0; pos < text.size();) width += columns_of(next_code_point(text, pos));
  return width;
}

std::size_t drawn_width(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t pos = 0; pos < text.size();) width += drawn_columns(next_code_point(text, pos));
  return width;
}

std::string collapse_spaces(std::string_view text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t run = pos;
    while (pos < text.size() && is_printable_ascii(text[pos]) && text[pos] != ' ') ++pos;
    collapsed.append(text.substr(run, pos - run));
    if (pos == text.size()) break;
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
  std::string shortened;
  shortened.reserve(head_bytes + ELLIPSIS.size() + text.size() - tail_byte);
  return shortened.append(text.substr(0, head_bytes)).append(ELLIPSIS).append(text.substr(tail_byte));
}

std::string shown_line(const Message& line, std::optional<std::size_t> terminal_columns) {
  if (!terminal_columns) {
    std::string shown;
    for (const Message::Segment& segment : line.segments())
      shown += segment.quoted ? shaped_piece(segment.text) : printable(segment.text);
    return printable(shown);
  }
  // The last column is left free: some terminals wrap as soon as it is written.
  Rows rows(std::max(*terminal_columns, MIN_TERMINAL_COLUMNS) - 1);
  if (!line.empty() && line.segments().front().quoted) rows.begin_continued();
  for (const Message::Segment& segment : line.segments()) {
    if (segment.quoted) {
      rows.piece(shaped_piece(segment.text));
    } else {
      rows.own_words(printable(segment.text));
    }
  }
  return std::move(rows).text();
}

}  // namespace daxl::cli
