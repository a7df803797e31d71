#include "daxl/core/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <numeric>

#include "daxl/core/failure.hpp"
#include "daxl/core/json_string.hpp"
#include "daxl/core/text.hpp"

// Hand-written: no library reader accepts exactly this dialect (NaN and
// Infinity literals, last value at the first place, surrogates kept).
namespace daxl {
namespace {

using Member = std::pair<std::string, JsonValue>;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Holds an object's first member for each name, carrying the name's last
// value. Sorting positions by name keeps this O(n log n) for huge objects.
void merge_repeated_names(std::vector<Member>& members) {
  if (members.size() < 2) return;
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
  std::vector<bool> dropped(members.size(), false);
  bool repeated = false;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i + 1;
    while (j < order.size() && members[order[j]].first == members[order[i]].first) dropped[order[j++]] = true;
    if (j - i > 1) {
      members[order[i]].second = std::move(members[order[j - 1]].second);
      repeated = true;
    }
    i = j;
  }
  if (!repeated) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (dropped[i]) continue;
    if (kept != i) members[kept] = std::move(members[i]);  // a vector moved onto itself empties
    ++kept;
  }
  members.resize(kept);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  JsonValue parse_document() {
    if (text_.starts_with("\xEF\xBB\xBF")) fail(0, "byte-order mark at the start of the document");
    skip_space();
    JsonValue value = parse_value(0);
    skip_space();
    if (pos_ < text_.size()) fail(pos_, "unexpected " + describe(pos_) + " after the document");
    return value;
  }

 private:
  // `depth` counts the arrays and objects around the value.
  JsonValue parse_value(std::size_t depth) {
    JsonValue value;
    switch (peek()) {
      case '[':
      case '{':
        if (depth == JSON_MAX_DEPTH)
          fail(pos_, "nesting deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels");
        return peek() == '[' ? parse_array(depth + 1) : parse_object(depth + 1);
      case '"':
        value.kind = JsonValue::Kind::String;
        value.text = parse_string();
        return value;
      case 't': expect_literal("true"); value.kind = JsonValue::Kind::True; return value;
      case 'f': expect_literal("false"); value.kind = JsonValue::Kind::False; return value;
      case 'n': expect_literal("null"); return value;
      default:
        value.kind = JsonValue::Kind::Number;
        value.text = parse_number();
        return value;
    }
  }

  JsonValue parse_array(std::size_t depth) {
    JsonValue array;
    array.kind = JsonValue::Kind::Array;
    ++pos_;
    skip_space();
    if (peek() == ']') {
      ++pos_;
      return array;
    }
    for (;;) {
      array.items.push_back(parse_value(depth));
      if (!next_in_list(']')) return array;
    }
  }

  JsonValue parse_object(std::size_t depth) {
    JsonValue object;
    object.kind = JsonValue::Kind::Object;
    ++pos_;
    skip_space();
    if (peek() == '}') {
      ++pos_;
      return object;
    }
    for (;;) {
      if (peek() != '"') fail_unexpected();
      std::string name = parse_string();
      skip_space();
      if (peek() != ':') fail_unexpected();
      ++pos_;
      skip_space();
      object.members.emplace_back(std::move(name), parse_value(depth));
      if (!next_in_list('}')) break;
    }
    merge_repeated_names(object.members);
    return object;
  }

  // After a list element: true at a ",", false (and past it) at `close`.
  bool next_in_list(char close) {
    skip_space();
    if (peek() == ',') {
      ++pos_;
      skip_space();
      return true;
    }
    if (peek() != close) fail_unexpected();
    ++pos_;
    return false;
  }

  std::string parse_string() {
    ++pos_;
    std::string out;
    for (;;) {
      const std::size_t run = pos_;
      while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\\' &&
             static_cast<unsigned char>(text_[pos_]) >= 0x20)
        ++pos_;
      out.append(text_.substr(run, pos_ - run));
      if (pos_ == text_.size()) fail(pos_, "unexpected end of input in a string");
      if (text_[pos_] == '"') {
        ++pos_;
        return out;
      }
      if (text_[pos_] != '\\') fail(pos_, "control character " + code_point_name(pos_) + " not escaped in a string");
      parse_escape(out);
    }
  }

  void parse_escape(std::string& out) {
    ++pos_;
    if (pos_ == text_.size()) fail(pos_, "unexpected end of input in a string");
    const std::size_t at = pos_;
    const char c = text_[pos_++];
    switch (c) {
      case '"': out.push_back('"'); return;
      case '\\': out.push_back('\\'); return;
      case '/': out.push_back('/'); return;
      case 'b': out.push_back('\b'); return;
      case 'f': out.push_back('\f'); return;
      case 'n': out.push_back('\n'); return;
      case 'r': out.push_back('\r'); return;
      case 't': out.push_back('\t'); return;
      case 'u': break;
      default: fail(at, "invalid escape " + describe(at) + " in a string");
    }
    char32_t unit = parse_hex4();
    if (unit >= 0xD800 && unit <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
      // Only a low surrogate completes the pair; anything else is read again
      // as an escape of its own and the high surrogate stays unpaired.
      const std::size_t next = pos_;
      pos_ += 2;
      const char32_t low = parse_hex4();
      if (low >= 0xDC00 && low <= 0xDFFF)
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      else
        pos_ = next;
    }
    append_code_point(out, unit);
  }

  char32_t parse_hex4() {
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i, ++pos_) {
      const char c = peek();
      int digit;
      if (is_digit(c)) digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else fail(pos_, "unexpected " + describe(pos_) + " in a \\u escape");
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
  }

  std::string parse_number() {
    const std::size_t start = pos_;
    if (peek() == 'N') {
      expect_literal("NaN");
    } else {
      if (peek() == '-') ++pos_;
      if (peek() == 'I') {
        expect_literal("Infinity");
      } else {
        if (peek() == '0') ++pos_;
        else digits();
        if (peek() == '.') {
          ++pos_;
          digits();
        }
        if (peek() == 'e' || peek() == 'E') {
          ++pos_;
          if (peek() == '+' || peek() == '-') ++pos_;
          digits();
        }
      }
    }
    if (pos_ - start > JSON_MAX_NUMBER_LENGTH)
      fail(start, "number longer than " + std::to_string(JSON_MAX_NUMBER_LENGTH) + " characters");
    return std::string(text_.substr(start, pos_ - start));
  }

  // One or more digits.
  void digits() {
    if (!is_digit(peek())) fail_unexpected();
    while (is_digit(peek())) ++pos_;
  }

  void expect_literal(std::string_view literal) {
    for (const char c : literal) {
      if (peek() != c) fail_unexpected();
      ++pos_;
    }
  }

  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  // A NUL byte in the text reads as itself; fail_unexpected tells it from the end.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  std::string describe(std::size_t at) const {
    if (at >= text_.size()) return "end of input";
    const char c = text_[at];
    if (c > 0x20 && c < 0x7F) return std::string("character '") + c + "'";
    return "character " + code_point_name(at);
  }

  // "U+XXXX" for the character at `at`. REQUIRES: at < text_.size().
  std::string code_point_name(std::size_t at) const {
    std::size_t pos = at;
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(next_code_point(text_, pos)));
    return name;
  }

  [[noreturn]] void fail_unexpected() const { fail(pos_, "unexpected " + describe(pos_)); }

  // Lines end at LF (record files reach here with CR LF and CR already made
  // LF); columns count characters, not bytes, from 1.
  [[noreturn]] void fail(std::size_t at, const std::string& fault) const {
    const std::string_view before = text_.substr(0, at);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n') + 1;  // npos + 1 is 0
    const std::size_t column =
        1 + static_cast<std::size_t>(std::count_if(before.begin() + static_cast<std::ptrdiff_t>(line_start),
                                                   before.end(), [](char b) { return (b & 0xC0) != 0x80; }));
    throw ValueFailure("malformed JSON: " + fault + " at line " + std::to_string(line) + " column " +
                       std::to_string(column));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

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
    for (std::size_t i = e_at + 1; i < literal.size(); ++i)
      if (is_digit(literal[i])) exponent = std::min(exponent * 10 + (literal[i] - '0'), EXPONENT_CLAMP);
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
    case JsonValue::Kind::Null: out += "null"; return;
    case JsonValue::Kind::False: out += "false"; return;
    case JsonValue::Kind::True: out += "true"; return;
    case JsonValue::Kind::Number: out += value.text; return;
    case JsonValue::Kind::String: out += json_string(value.text); return;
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

JsonValue parse_json(std::string_view text) { return Parser(text).parse_document(); }

std::string json_text_form(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::Null: return "None";
    case JsonValue::Kind::False: return "False";
    case JsonValue::Kind::True: return "True";
    case JsonValue::Kind::String: return value.text;
    case JsonValue::Kind::Number: return number_text_form(value.text);
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object: break;
  }
  std::string out;
  append_compact(out, value);
  return out;
}

}  // namespace daxl
