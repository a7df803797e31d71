#include "daxl/core/json_string.hpp"

#include <algorithm>

#include "daxl/core/text.hpp"

namespace daxl {
namespace {

void append_unicode_escape(std::string& out, char32_t unit) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(DIGITS[(unit >> shift) & 0xF]);
}

}  // namespace

std::string json_string(std::string_view text, LoneSurrogates surrogates) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    const auto escape = std::find_if(JSON_SHORT_ESCAPES.begin(), JSON_SHORT_ESCAPES.end(), [c](JsonShortEscape e) {
      // Skipping the '/' entry keeps a slash literal.
      return e.letter != '/' && static_cast<unsigned char>(e.byte) == c;
    });
    if (escape != JSON_SHORT_ESCAPES.end()) {
      out.push_back('\\');
      out.push_back(escape->letter);
    } else if (c >= 0x20 && c <= 0x7E) {
      out.push_back(static_cast<char>(c));
    } else if (c > 0xFFFF) {
      append_unicode_escape(out, high_surrogate_of(c));
      append_unicode_escape(out, low_surrogate_of(c));
    } else {
      // A lone surrogate becomes U+FFFD only under LoneSurrogates::Replaced; otherwise its own
      // value is escaped.
      append_unicode_escape(out, is_surrogate(c) && surrogates == LoneSurrogates::Replaced ? REPLACEMENT_CHARACTER : c);
    }
  }
  return out + "\"";
}

}  // namespace daxl
