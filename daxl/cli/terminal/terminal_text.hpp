#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "daxl/core/message.hpp"

// How text reaches a terminal. Cleaning characters is not enough: a terminal
// wraps long lines, so a long or blank-padded value could paint rows that look
// like daxl's own. Outside pieces are therefore also kept narrow and free of
// runs of white space, and on a terminal daxl breaks a line into rows itself,
// marking each row after the first as its own continuation, so that no row
// begins with outside text and nothing is cut.
namespace daxl::cli {

// The widest an outside piece is shown in a text line, in columns, wherever
// the line goes.
inline constexpr std::size_t MAX_PIECE_COLUMNS = 100;

// What begins every row after a line's first on a terminal: "  ↳ ".
inline constexpr std::string_view CONTINUATION_MARK = "  \xE2\x86\xB3 ";
inline constexpr std::size_t CONTINUATION_COLUMNS = 4;

// A terminal narrower than this is written to as if it were this wide, so
// that a continuation row has room for text.
inline constexpr std::size_t MIN_TERMINAL_COLUMNS = CONTINUATION_COLUMNS + 2;

// Text with every character that could drive a terminal or hide itself shown
// as '?': control characters (C0 with LF, DEL and C1), format characters
// (general category Cf: the byte-order mark, zero-width spaces and joiners,
// the soft hyphen, bidirectional marks), the line and paragraph separators,
// the letters that look blank (Hangul fillers, the braille blank),
// surrogates and bytes that are not UTF-8. Everything else stays as it is.
// The last guard on every line daxl writes.
std::string printable(std::string_view text);

// Columns the text takes, as the bound of a piece counts them: East Asian
// Wide and Fullwidth characters two, combining marks (Mn, Me) none, every
// other character one.
std::size_t display_width(std::string_view text);

// Columns the text takes at most on any terminal: as display_width, but East
// Asian Ambiguous characters (Greek and Cyrillic letters, "…", "×") and
// pictographs two, and never fewer than the C library's wcwidth under a UTF-8
// locale gives.
std::size_t drawn_width(std::string_view text);

// Every run of two or more white-space characters (U+0020, U+00A0, U+1680,
// U+2000..U+200A, U+202F, U+205F, U+3000, in any mix) as one U+0020.
std::string collapse_spaces(std::string_view text);

// The text if it takes at most `columns`, else its longest start of at most
// 60 per cent of `columns`, "…" and its longest end in the rest, so that both
// ends of a long URL stay visible. REQUIRES: columns >= 1.
std::string shorten(std::string_view text, std::size_t columns);

// A line as it reaches a stream: daxl's words as they are, each outside
// piece printable, with its runs of white space collapsed and shortened to
// MAX_PIECE_COLUMNS, then printable as a whole. Given a terminal's width, the
// same text broken into rows of at most that width less one (the last column
// is left free), each row after the first begun with CONTINUATION_MARK:
// daxl's words break at spaces, a piece that fits on a row of its own moves
// onto one whole, and a line that would begin with outside text begins with
// the mark too.
std::string shown_line(const Message& line, std::optional<std::size_t> terminal_columns = std::nullopt);

}  // namespace daxl::cli
