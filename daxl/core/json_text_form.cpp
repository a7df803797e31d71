#include "daxl/core/json_text_form.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "daxl/core/json_string.hpp"

namespace daxl {
namespace {

// Decimal exponents (of d.ddd x 10^e) written in plain notation.
constexpr int PLAIN_MIN_EXPONENT = -4;
constexpr int PLAIN_MAX_EXPONENT = 15;

// The shortest decimal that reads back as `value`, laid out in plain or
// exponent notation by its decimal exponent. REQUIRES: value is finite.
std::string shortest_decimal(double value) {
  char buffer[32];
  const char* const end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));  // [-]d[.ddd]e(+|-)dd
  std::string out;
  if (scientific.front() == '-') {
    out.push_back('-');
    scientific.remove_prefix(1);
  }
  const std::size_t e_at = scientific.find('e');
  std::string digits(1, scientific.front());
  if (e_at > 1) digits.append(scientific.substr(2, e_at - 2));
  int exponent = 0;
  std::from_chars(scientific.data() + e_at + 2, scientific.data() + scientific.size(), exponent);
  if (scientific[e_at + 1] == '-') exponent = -exponent;

  if (exponent < PLAIN_MIN_EXPONENT || exponent > PLAIN_MAX_EXPONENT) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out.push_back('0');
    return out + std::to_string(magnitude);
  }
  if (exponent < 0) return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0') + ".0";
  return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

// Exponent digits beyond this bound cannot change which side of one a number
// literal of at most JSON_MAX_NUMBER_LENGTH characters falls on.
constexpr long EXPONENT_CLAMP = 1'000'000;

// True when a non-zero number literal is at least one in magnitude: that
// decides between overflow and underflow, which from_chars does not tell apart.
bool at_least_one(std::string_view literal) {
  std::size_t pos = literal.front() == '-' ? 1 : 0;
  long lead;  // decimal exponent of the first significant digit before the "e" part
  if (literal[pos] != '0') {
    const std::size_t whole = literal.find_first_not_of("0123456789", pos);
    lead = static_cast<long>((whole == std::string_view::npos ? literal.size() : whole) - pos) - 1;
  } else {
    const std::size_t first = literal.find_first_of("123456789", pos);
    lead = -static_cast<long>(first - (pos + 1));  // "0." then zeros
  }
  const std::size_t e_at = literal.find_first_of("eE");
  long exponent = 0;
  if (e_at != std::string_view::npos) {
    for (const char c : literal.substr(e_at + 1))  // an optional sign, then digits
      if (c != '+' && c != '-') exponent = std::min(exponent * 10 + (c - '0'), EXPONENT_CLAMP);
    if (literal[e_at + 1] == '-') exponent = -exponent;
  }
  return lead + exponent >= 0;
}

std::string number_text_form(std::string_view literal) {
  if (literal == "NaN") return "nan";
  if (literal == "Infinity") return "inf";
  if (literal == "-Infinity") return "-inf";
  if (literal.find_first_of(".eE") == std::string_view::npos) return literal == "-0" ? "0" : std::string(literal);
  const bool negative = literal.front() == '-';
  double value = 0;
  if (std::from_chars(literal.data(), literal.data() + literal.size(), value).ec == std::errc::result_out_of_range) {
    if (at_least_one(literal)) return negative ? "-inf" : "inf";
    return negative ? "-0.0" : "0.0";
  }
  return shortest_decimal(value);
}

void append_compact(std::string& out, const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::Null:
      out += "null";
      return;
    case JsonValue::Kind::False:
      out += "false";
      return;
    case JsonValue::Kind::True:
      out += "true";
      return;
    case JsonValue::Kind::Number:
      out += value.text;
      return;
    case JsonValue::Kind::String:
      out += json_string(value.text);
      return;
    case JsonValue::Kind::Array:
      out.push_back('[');
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out.push_back(',');
        append_compact(out, value.items[i]);
      }
      out.push_back(']');
      return;
    case JsonValue::Kind::Object:
      out.push_back('{');
      for (std::size_t i = 0; i < value.members.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += json_string(value.members[i].first);
        out.push_back(':');
        append_compact(out, value.members[i].second);
      }
      out.push_back('}');
      return;
  }
}

}  // namespace

std::string json_text_form(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::Null:
      return "None";
    case JsonValue::Kind::False:
      return "False";
    case JsonValue::Kind::True:
      return "True";
    case JsonValue::Kind::String:
      return value.text;
    case JsonValue::Kind::Number:
      return number_text_form(value.text);
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object:
      break;
  }
  std::string out;
  append_compact(out, value);
  return out;
}

}  // namespace daxl
