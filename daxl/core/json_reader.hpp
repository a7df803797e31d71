#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daxl {

// Documents beyond these bounds are rejected as malformed JSON.
inline constexpr std::size_t JSON_MAX_DEPTH = 500;
inline constexpr std::size_t JSON_MAX_NUMBER_LENGTH = 4300;

// One parsed JSON value. Strings are UTF-8 extended to surrogates (an escape
// that leaves a surrogate unpaired is kept as that surrogate); numbers keep
// the literal exactly as written, NaN, Infinity and -Infinity included.
struct JsonValue {
  enum class Kind { Null, False, True, Number, String, Array, Object };
  Kind kind = Kind::Null;
  std::string text;                                        // String, Number
  std::vector<JsonValue> items;                            // Array
  std::vector<std::pair<std::string, JsonValue>> members;  // Object

  // Declared so that clang with libstdc++ need not complete the member pairs
  // (which hold a JsonValue) while deciding how JsonValue is made.
  JsonValue() = default;
};

// What an object that repeats a name means: one member for it, at the place
// where the name first appeared, with the last value (as record files have
// it); or a malformed document (where a repeated name is a writer's mistake).
enum class RepeatedNames { LastValue, Refused };

// Parses one JSON document (RFC 8259, plus the bare literals NaN, Infinity and
// -Infinity). White space between tokens is space, tab, LF and CR only;
// anything after the document, a raw U+0000..U+001F inside a string and a
// leading byte-order mark are rejected; a repeated name as `repeated` says.
// Throws ValueFailure naming the fault, its line and its column (lines end at
// LF; columns count characters from 1).
// REQUIRES: text is valid UTF-8.
JsonValue parse_json(std::string_view text, RepeatedNames repeated = RepeatedNames::LastValue);

}  // namespace daxl
