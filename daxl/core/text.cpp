/*
 * Validates, decodes and re-encodes UTF-8 text in the surrogate-extended form that JSON escapes
 * can produce, and trims and lower-cases it. sequence_length is the one validator:
 * find_invalid_utf8 calls it strictly, while next_code_point admits the surrogate forms so that
 * trim, holds_surrogate and to_utf16 can decode them. Lower-casing takes an ASCII fast path, or
 * goes through ICU by converting to UTF-16 and back in a way that keeps unpaired surrogates.
 * replace_invalid_utf8 and check_utf8 are built on find_invalid_utf8.
 */
#include "daxl/core/text.hpp"

#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "daxl/core/failure.hpp"
#include "daxl/core/icu.hpp"

namespace daxl {
namespace {

// An inclusive range of code points; both ends belong to it.
struct Range {
  char32_t first;
  char32_t last;
};

// is_trim_space consults this table only for code points at or above 0x80, so its ASCII rows never
// decide a result.
constexpr std::array<Range, 11> TRIM_SPACE = {{
    {0x0009, 0x000D},
    {0x001C, 0x001F},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

bool in_ranges(std::span<const Range> ranges, char32_t c) {
  return std::any_of(ranges.begin(), ranges.end(), [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// Length of the well-formed UTF-8 sequence at `pos` (Unicode table 3-7), or 0.
// `allow_surrogates` admits ED A0..BF, the form of an unpaired surrogate.
std::size_t sequence_length(std::string_view s, std::size_t pos, bool allow_surrogates) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  const std::size_t left = s.size() - pos;
  // The bounds on the second byte reject overlong forms (E0, F0), code points above U+10FFFF (F4)
  // and, when surrogates are not allowed, ED A0..BF; for example ED A0 80 (U+D800) fails because
  // A0 > 9F.
  unsigned char low = 0x80, high = 0xBF;
  std::size_t length = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED && !allow_surrogates) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    // C0, C1, F5..FF and a continuation byte in lead position begin no sequence.
    return 0;
  }
  // A sequence cut off by the end of the text is rejected before any byte past the view is read.
  if (left < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!is_continuation(byte(i))) return 0;
  return length;
}

// UTF-8 extended to surrogates -> UTF-16, keeping unpaired surrogates, which
// ICU's converters would replace.
std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  // Each code point takes at least as many UTF-8 bytes as UTF-16 units, so the byte count is
  // enough room.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // A surrogate form decodes to its own code point and is pushed as a single unit; a bad byte
    // becomes U+FFFD.
    const char32_t c = next_code_point(text, pos);
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(high_surrogate_of(c)));
      out.push_back(static_cast<char16_t>(low_surrogate_of(c)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Only a high unit followed by a low unit is joined: D83D DE00 becomes U+1F600 and four bytes,
    // while a lone unit is written in its three-byte form.
    if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      c = combine_surrogates(c, text[i + 1]);
      ++i;
    }
    append_code_point(out, c);
  }
  return out;
}

}  // namespace

bool is_trim_space(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
  return in_ranges(TRIM_SPACE, c);
}

std::string_view trim(std::string_view text) {
  // Most ends are ASCII: settled byte by byte, without decoding.
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  std::size_t begin = 0;
  while (begin < text.size()) {
    if (ascii(text[begin])) {
      // A non-ASCII byte that begins no sequence decodes as U+FFFD, which is not trim space, so
      // trimming stops there.
      if (!is_trim_space(static_cast<unsigned char>(text[begin]))) break;
      ++begin;
      continue;
    }
    std::size_t next = begin;
    if (!is_trim_space(next_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    if (ascii(text[end - 1])) {
      if (!is_trim_space(static_cast<unsigned char>(text[end - 1]))) break;
      --end;
      continue;
    }
    // Step back to the start of the last character; it is white space only
    // when it decodes as one character ending exactly at `end`.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    std::size_t next = start;
    // With "a\xC2\xA0", start steps back to C2, U+00A0 decodes to end at 3 == end, and the result
    // is "a"; stray continuation bytes never end exactly at `end`, so they stay.
    if (!is_trim_space(next_code_point(text, next)) || next != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

std::string to_lower_ascii(std::string_view bytes) {
  std::string out(bytes);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

std::string to_lower(std::string_view text) {
  // Root-locale lower-casing maps ASCII to ASCII, exactly A-Z to a-z.
  if (is_ascii(text)) return to_lower_ascii(text);
  return to_lower_icu(text);
}

std::string to_lower_icu(std::string_view text) {
  const std::u16string source = to_utf16(text);
  // Lower-casing can lengthen text, hence the slack; on overflow ICU reports the length it needs,
  // and the buffer is resized to it before the next attempt.
  std::u16string lowered(source.size() + 16, u'\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()),
                     reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lowered.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    require_icu_success(status, "lower-case text");
    lowered.resize(static_cast<std::size_t>(length));
    return from_utf16(lowered);
  }
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // find returns npos when there is no LF; min turns that into the end of the text.
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    // Without min, a last line lacking an LF would remove one byte past the end.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += parts[i];
  }
  return joined;
}

std::size_t find_invalid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Skip runs of ASCII eight bytes at a time: records are mostly ASCII.
    while (pos + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + pos, 8);
      if (word & 0x8080808080808080ULL) break;
      pos += 8;
    }
    if (pos >= bytes.size()) break;
    const std::size_t length = sequence_length(bytes, pos, false);
    if (length == 0) return pos;
    pos += length;
  }
  return std::string_view::npos;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  constexpr std::string_view REPLACEMENT_UTF8 = "\xEF\xBF\xBD";  // U+FFFD
  std::string text;
  text.reserve(bytes.size());
  // Only the first bad byte is replaced and skipped, so ED A0 80 gives three U+FFFD: ED, then A0
  // and 80 each begin nothing.
  for (std::size_t bad; (bad = find_invalid_utf8(bytes)) != std::string_view::npos;) {
    text.append(bytes.substr(0, bad)).append(REPLACEMENT_UTF8);
    bytes.remove_prefix(bad + 1);
  }
  return text.append(bytes);
}

void check_utf8(std::string_view bytes, const Message& what) {
  const std::size_t bad = find_invalid_utf8(bytes);
  if (bad != std::string_view::npos) throw ValueFailure(what + ": invalid UTF-8 at byte " + own(std::to_string(bad)));
}

bool holds_surrogate(std::string_view text) {
  // A surrogate's sequence begins with 0xED; most text holds no such byte.
  if (text.find('\xED') == std::string_view::npos) return false;
  for (std::size_t pos = 0; pos < text.size();)
    if (is_surrogate(next_code_point(text, pos))) return true;
  return false;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const std::size_t length = sequence_length(text, pos, true);
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
  char32_t c;
  switch (length) {
    case 1:
      c = byte(0);
      break;
    case 2:
      // The masks drop the marker bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      c = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
      break;
    case 3:
      c = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
      break;
    case 4:
      c = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
      break;
    default:
      // Moving one byte on keeps the callers' loops advancing through ill-formed bytes.
      ++pos;
      return REPLACEMENT_CHARACTER;
  }
  pos += length;
  return c;
}

void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // A surrogate takes this branch too, giving ED A0..BF xx, the form sequence_length admits when
    // surrogates are allowed.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace daxl
