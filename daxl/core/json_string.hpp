#pragma once

#include <array>
#include <string>
#include <string_view>

namespace daxl {

// The escapes of one letter after a backslash and the character each stands
// for. The reader takes all of them; the writer writes all but "\/".
struct JsonShortEscape {
  char letter;
  char byte;
};
inline constexpr std::array<JsonShortEscape, 8> JSON_SHORT_ESCAPES = {{
    {'"', '"'},
    {'\\', '\\'},
    {'/', '/'},
    {'b', '\b'},
    {'f', '\f'},
    {'n', '\n'},
    {'r', '\r'},
    {'t', '\t'},
}};

// How a string literal writes an unpaired surrogate: as its own \udxxx escape
// (kept, as the report and a field's JSON text keep it), or as \ufffd, which
// strict parsers (jq) take where they refuse a lone surrogate escape.
enum class LoneSurrogates { Escaped, Replaced };

// A JSON string literal in ASCII only: the quote, the backslash and \b \f \n
// \r \t as short escapes, every other character outside U+0020..U+007E as
// \u with four lower-case hexadecimal digits, characters above U+FFFF as a
// surrogate pair, an unpaired surrogate as `surrogates` says. "/" is not
// escaped.
std::string json_string(std::string_view text, LoneSurrogates surrogates = LoneSurrogates::Escaped);

}  // namespace daxl
