#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "daxl/core/json_string.hpp"

namespace daxl::cli {

// A value of a JSON report: null, true or false, a string, a whole number
// (a line number), or an object.
struct ReportValue {
  enum class Kind { Null, Bool, String, Number, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a string's text; a number's digits
  // Names order by their bytes, which for UTF-8 is code-point order.
  std::map<std::string, ReportValue> members;

  static ReportValue null() { return {}; }
  static ReportValue of(bool value) { return {Kind::Bool, value, {}, {}}; }
  static ReportValue of(std::string value) { return {Kind::String, false, std::move(value), {}}; }
  static ReportValue number(std::uint64_t value) { return {Kind::Number, false, std::to_string(value), {}}; }
  static ReportValue object(std::map<std::string, ReportValue> members) {
    return {Kind::Object, false, {}, std::move(members)};
  }
};

// The report document: two spaces of indentation per level, members sorted,
// ASCII only (an unpaired surrogate as its own \udxxx escape), followed by
// one line end.
std::string write_json_report(const ReportValue& value);

// The same value as one line of JSON Lines: no white space between tokens,
// members sorted, ASCII only, an unpaired surrogate as \ufffd so that strict
// parsers read the line, without a line end.
std::string write_json_line(const ReportValue& value);

}  // namespace daxl::cli
