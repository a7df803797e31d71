#pragma once

#include <string>

#include "daxl/core/json_reader.hpp"

namespace daxl {

// The text form under which a value enters a field map: a string itself;
// an integer exactly, at any size ("-0" gives "0"); any other number in the
// shortest form that reads back as the same double ("1.5", "2.0", "1e+16",
// "1e-05"; beyond a double "inf", "-inf", "0.0", "-0.0"); NaN, Infinity and
// -Infinity as "nan", "inf", "-inf"; "True", "False", "None"; arrays and
// objects as compact JSON (see the README).
std::string json_text_form(const JsonValue& value);

}  // namespace daxl
