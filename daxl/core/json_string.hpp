#pragma once

#include <string>
#include <string_view>

namespace daxl {

// A JSON string literal in ASCII only: the quote, the backslash and \b \f \n
// \r \t as short escapes, every other character outside U+0020..U+007E as
// \u with four lower-case hexadecimal digits, characters above U+FFFF as a
// surrogate pair, an unpaired surrogate as itself. "/" is not escaped.
std::string json_string(std::string_view text);

}  // namespace daxl
