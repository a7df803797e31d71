#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "daxl/core/failure.hpp"
#include "daxl/core/message.hpp"

// Text is held as UTF-8 in std::string. Values that come from JSON escapes may
// hold unpaired surrogates; those are kept as the three-byte sequence their
// code point would have (UTF-8 extended to surrogates) until a step that must
// encode the text as UTF-8 rejects them with require_encodable.
namespace daxl {

// True for the characters that trimming removes.
bool is_trim_space(char32_t c);

// The text without the trimming set's characters at either end.
std::string_view trim(std::string_view text);

// Full Unicode lower-casing of the whole text (root locale, context included:
// a final capital sigma becomes U+03C2). Unpaired surrogates pass unchanged.
// ASCII text takes a fast path that gives exactly what to_lower_icu gives.
// Throws SystemFailure naming ICU's error when ICU fails.
std::string to_lower(std::string_view text);

// The same lower-casing done by ICU for any text, ASCII included: the
// reference that to_lower's fast path is fuzzed against. Throws SystemFailure
// naming ICU's error when ICU fails.
std::string to_lower_icu(std::string_view text);

bool is_ascii(std::string_view text);

// The bytes with A-Z as a-z and every other byte, a non-ASCII one among them,
// as it is: on ASCII text, what to_lower gives; on any bytes, never a failure.
std::string to_lower_ascii(std::string_view bytes);

// The lines of a text without their LF; a final LF ends the last line rather
// than starting an empty one.
std::vector<std::string_view> split_lines(std::string_view text);

// The parts with `separator` between them.
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// U+FEFF as UTF-8. Not white space: a record that begins with it is read with it.
inline constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Offset of the first byte that does not begin a well-formed UTF-8 sequence
// (overlong forms, encoded surrogates, code points above U+10FFFF and
// truncated sequences are all ill-formed), or npos when the bytes are UTF-8.
std::size_t find_invalid_utf8(std::string_view bytes);

// U+FFFD, which stands for what cannot be shown as a character.
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The bytes as strict UTF-8: each byte that find_invalid_utf8 would find (an
// encoded surrogate's three bytes among them) becomes one U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

// Throws ValueFailure("<what>: invalid UTF-8 at byte N") unless the bytes are
// strict UTF-8.
void check_utf8(std::string_view bytes, const Message& what);

// Whether the text holds an unpaired surrogate, which UTF-8 cannot encode.
bool holds_surrogate(std::string_view text);

// Throws ValueFailure naming what `what()` gives when the text holds an
// unpaired surrogate and so cannot be encoded as UTF-8. `what` is called only
// then: the check runs on every value of every record.
template <std::invocable What>
void require_encodable(std::string_view text, const What& what) {
  if (holds_surrogate(text)) throw ValueFailure(what() + " holds an unpaired surrogate and cannot be encoded as UTF-8");
}

inline void require_encodable(std::string_view text, const Message& what) {
  require_encodable(text, [&what] { return what; });
}

// Decodes the code point at `pos` of UTF-8 extended to surrogates and moves
// `pos` past it. A byte that begins no such sequence decodes as U+FFFD and
// moves one byte on. REQUIRES: pos < text.size().
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends the code point as UTF-8 (a surrogate as its three-byte form).
void append_code_point(std::string& out, char32_t c);

// True for a byte that continues a UTF-8 sequence (10xxxxxx) rather than
// beginning one.
constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// UTF-16 surrogates: U+D800..U+DBFF lead a pair, U+DC00..U+DFFF end it.
constexpr bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The code point that a surrogate pair stands for.
// REQUIRES: is_high_surrogate(high) and is_low_surrogate(low).
constexpr char32_t combine_surrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The two halves of the surrogate pair that stands for `c`.
// REQUIRES: U+10000 <= c <= U+10FFFF.
constexpr char32_t high_surrogate_of(char32_t c) { return 0xD7C0 + (c >> 10); }
constexpr char32_t low_surrogate_of(char32_t c) { return 0xDC00 | (c & 0x3FF); }

}  // namespace daxl
