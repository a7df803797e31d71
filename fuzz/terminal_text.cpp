// Outside text on its way to a terminal: printable on raw bytes, and
// shown_line on pieces of them between daxl's own words, without and with a
// terminal's width. Checked with ICU's decoder and character properties, not
// with the helpers under test: the output is UTF-8 without a control or
// invisible character; each piece is free of runs of white space (Zs) and at
// most MAX_PIECE_COLUMNS wide. On a terminal, the same text is broken into
// rows: each after the first begins with the continuation mark, none is wider
// than the terminal less one column (as drawn_width counts) unless it holds a
// single character, and read back the rows say what the line says.

#include <fuzzer/FuzzedDataProvider.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "daxl/cli/terminal/terminal_text.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;

namespace {

constexpr std::size_t MAX_PIECES = 8;
// Enough for a piece past its bound of 100 columns, and for a line of rows
// on any terminal width; longer inputs only slow the search down.
constexpr std::size_t MAX_PIECE_BYTES = 256;
constexpr std::size_t MAX_INPUT_BYTES = MAX_PIECES * MAX_PIECE_BYTES;
// U+E000 (private use) is shown as it is; it marks where pieces begin and end.
constexpr std::string_view MARK = "\xEE\x80\x80";
constexpr std::array<std::string_view, 4> OWN_WORDS = {"daxl: ", "  record  ", "\xE6\x97\xA5\xE6\x9C\xAC ", "."};
constexpr std::array<UChar32, 5> BLANK_LOOKING = {0x115F, 0x1160, 0x3164, 0xFFA0, 0x2800};

// What a text holds, as ICU alone decodes and classifies it.
struct Scan {
  bool utf8 = true, hidden = false, space_run = false;
  std::size_t columns = 0;
};

Scan scan(std::string_view text) {
  Scan found;
  bool after_space = false;
  for (std::int32_t i = 0, length = static_cast<std::int32_t>(text.size()); i < length;) {
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);  // ill-formed (surrogates too): negative
    const auto type = c < 0 ? U_UNASSIGNED : u_charType(c);
    found.utf8 &= c >= 0;
    found.hidden |= type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR ||
                    type == U_PARAGRAPH_SEPARATOR || std::ranges::count(BLANK_LOOKING, c) > 0;
    found.space_run |= after_space && type == U_SPACE_SEPARATOR;
    after_space = type == U_SPACE_SEPARATOR;
    const auto width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    found.columns += type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ? 0
                     : width == U_EA_WIDE || width == U_EA_FULLWIDTH        ? 2
                                                                            : 1;
  }
  return found;
}

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t end; (end = text.find(MARK)) != text.npos; text.remove_prefix(end + MARK.size()))
    parts.push_back(text.substr(0, end));
  parts.push_back(text);
  return parts;
}

// The shown line of own words and pieces, which alternate between marks.
void check_line(const std::string& line, const std::vector<std::string_view>& words) {
  const Scan whole = scan(line);
  require(whole.utf8 && !whole.hidden, "a shown line is UTF-8 without a control or invisible character");
  const std::vector<std::string_view> parts = split(line);
  require(parts.size() == 2 * words.size() - 1, "every piece between its marks");
  for (std::size_t i = 0; i < words.size(); ++i) require(parts[2 * i] == words[i], "own words as they are");
  for (std::size_t i = 1; i < parts.size(); i += 2) {
    const Scan piece = scan(parts[i]);
    require(!piece.space_run, "no run of two white-space characters in a piece");
    require(piece.columns <= daxl::cli::MAX_PIECE_COLUMNS, "a piece within its bound");
  }
}

// Whether two texts are the same but for spaces, compared in place.
bool same_but_spaces(std::string_view a, std::string_view b) {
  const auto skip = [](std::string_view text, std::size_t i) {
    return std::min(text.find_first_not_of(' ', i), text.size());
  };
  std::size_t i = skip(a, 0), j = skip(b, 0);
  for (; i < a.size() && j < b.size(); i = skip(a, i + 1), j = skip(b, j + 1))
    if (a[i] != b[j]) return false;
  return i == a.size() && j == b.size();
}

// Characters that take columns: marks ride on the character before them.
std::size_t spacing_characters(std::string_view text) {
  std::size_t characters = 0;
  for (std::int32_t i = 0, length = static_cast<std::int32_t>(text.size()); i < length;) {
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    const auto type = u_charType(c);
    characters += type != U_NON_SPACING_MARK && type != U_ENCLOSING_MARK;
  }
  return characters;
}

// The rows of a line shown on a terminal against the same line shown in a pipe.
void check_rows(const std::string& rows, const std::string& piped, std::size_t terminal) {
  require(scan(rows).utf8, "rows are UTF-8");
  const std::size_t fill = std::max(terminal, daxl::cli::MIN_TERMINAL_COLUMNS) - 1;
  std::string read_back;
  read_back.reserve(rows.size());
  std::size_t start = 0;
  for (bool first = true; start <= rows.size(); first = false) {
    const std::size_t end = std::min(rows.find('\n', start), rows.size());
    std::string_view row = std::string_view(rows).substr(start, end - start);
    start = end + 1;
    if (!first) {
      require(row.starts_with(daxl::cli::CONTINUATION_MARK), "every row after the first begins with the mark");
      row.remove_prefix(daxl::cli::CONTINUATION_MARK.size());
    }
    const std::size_t row_columns = daxl::cli::drawn_width(row) + (first ? 0 : daxl::cli::CONTINUATION_COLUMNS);
    // A character too wide for a row's room still takes it, with its marks.
    require(row_columns <= fill || spacing_characters(row) <= 1, "no row wider than the terminal less one");
    read_back += row;
  }
  require(same_but_spaces(read_back, piped), "the rows say what the line says");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > MAX_INPUT_BYTES) return 0;
  const std::string_view bytes = as_text(data, size);
  const std::string shown = daxl::cli::printable(bytes);
  const Scan raw = scan(bytes), clean = scan(shown);
  require(clean.utf8 && !clean.hidden, "printable gives UTF-8 without a control or invisible character");
  require(daxl::cli::printable(shown) == shown, "printable is idempotent");
  require(!raw.utf8 || raw.hidden || shown == bytes, "printable keeps text that has nothing to hide");

  FuzzedDataProvider input(data, size);
  const std::size_t terminal = input.ConsumeIntegral<std::uint8_t>();
  std::vector<std::string_view> words = {OWN_WORDS[0]};
  words.reserve(MAX_PIECES + 1);
  daxl::Message line = daxl::own(words[0]);
  do {
    const std::string piece = input.ConsumeRandomLengthString(MAX_PIECE_BYTES);
    if (piece.find(MARK) != piece.npos) return 0;
    words.push_back(OWN_WORDS[words.size() % OWN_WORDS.size()]);
    line += daxl::own(MARK);
    line += daxl::quote(piece);
    line += daxl::own(std::string(MARK) + std::string(words.back()));
  } while (words.size() <= MAX_PIECES && input.remaining_bytes() > 0);
  const std::string piped = daxl::cli::shown_line(line);
  check_line(piped, words);
  check_rows(daxl::cli::shown_line(line, terminal), piped, terminal);
  return 0;
}
