/*
 * Parses JSON text by recursive descent. parse_json builds a Parser over the text, and
 * parse_document calls parse_value, which picks the array, object, string, number or literal
 * reader from the next character; arrays and objects call parse_value again for each element. One
 * cursor, pos_, only moves forward, and each reader leaves it just past what it read. Any fault
 * goes to fail, which turns the offset into a line and a column and throws ValueFailure. A
 * repeated object name is either merged after the object closes or refused as it is read, as
 * RepeatedNames says.
 */
#include "daxl/core/json_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>
#include <unordered_set>

#include "daxl/core/failure.hpp"
#include "daxl/core/json_string.hpp"
#include "daxl/core/text.hpp"

// Hand-written: no library reader accepts exactly this dialect (NaN and
// Infinity literals, last value at the first place, surrogates kept).
namespace daxl {
namespace {

using Member = std::pair<std::string, JsonValue>;

// ASCII '0'..'9' only, whatever the locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Holds an object's first member for each name, carrying the name's last
// value. Sorting positions by name keeps this O(n log n) for huge objects.
void merge_repeated_names(std::vector<Member>& members) {
  if (members.size() < 2) return;
  // order holds member positions sorted by name; stable_sort keeps equal names in order of
  // appearance, so each run starts at the earliest member and ends at the latest value. Names
  // b,a,b,c,b at 0..4 sort to 1,0,2,4,3.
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
      // The first place takes the last value: members[0] gets the value of members[4], the final
      // "b".
      members[order[i]].second = std::move(members[order[j - 1]].second);
      repeated = true;
    }
    i = j;
  }
  // Without a repeat nothing moves, so the common case costs one sort and one scan.
  if (!repeated) return;
  // Compacts the kept members forward in their original order, so each name keeps the place where
  // it first appeared.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (dropped[i]) continue;
    if (kept != i) members[kept] = std::move(members[i]);  // a vector moved onto itself empties
    ++kept;
  }
  members.resize(kept);
}

// Holds a view of the text, not a copy, so the text must outlive the parse; a Parser is used for
// one document.
class Parser {
 public:
  Parser(std::string_view text, RepeatedNames repeated) : text_(text), repeated_(repeated) {}

  JsonValue parse_document() {
    if (text_.starts_with(BYTE_ORDER_MARK)) fail(0, "byte-order mark at the start of the document");
    skip_space();
    JsonValue value = parse_value(0);
    skip_space();
    // Only white space may follow the value; "{}{}" fails here at column 3.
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
        // depth counts the containers that are already open, so a container at depth 500 would be
        // the 501st level. It is refused before descending, which also bounds the recursion
        // however deep the input is.
        if (depth == JSON_MAX_DEPTH) fail(pos_, "nesting deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels");
        return peek() == '[' ? parse_array(depth + 1) : parse_object(depth + 1);
      case '"':
        value.kind = JsonValue::Kind::String;
        value.text = parse_string();
        return value;
      case 't':
        expect_literal("true");
        value.kind = JsonValue::Kind::True;
        return value;
      case 'f':
        expect_literal("false");
        value.kind = JsonValue::Kind::False;
        return value;
      case 'n':
        expect_literal("null");
        return value;
      // Any character that cannot start a value, end of input included, reaches parse_number,
      // which reports it as unexpected.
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
    std::unordered_set<std::string> names;  // kept only when a repeated name is refused
    for (;;) {
      // Names must be strings: a bare or single-quoted name fails at its first character.
      if (peek() != '"') fail_unexpected();
      const std::size_t name_at = pos_;
      std::string name = parse_string();
      // Names are compared after decoding, and the fault points at the opening quote of the second
      // occurrence.
      if (repeated_ == RepeatedNames::Refused && !names.insert(name).second) fail(name_at, "repeated name");
      skip_space();
      if (peek() != ':') fail_unexpected();
      ++pos_;
      skip_space();
      object.members.emplace_back(std::move(name), parse_value(depth));
      if (!next_in_list('}')) break;
    }
    if (repeated_ == RepeatedNames::LastValue) merge_repeated_names(object.members);  // else a repeat failed above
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
      // Copies unescaped runs in bulk; bytes at or above 0x80 pass through unchanged, so multibyte
      // UTF-8 characters are kept as they are.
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
      // Here the byte is either a backslash or a raw control byte below 0x20.
      if (text_[pos_] != '\\') fail(pos_, "control character " + code_point_name(pos_) + " not escaped in a string");
      parse_escape(out);
    }
  }

  void parse_escape(std::string& out) {
    ++pos_;
    if (pos_ == text_.size()) fail(pos_, "unexpected end of input in a string");
    const std::size_t at = pos_;
    // at keeps the escape letter's offset, so an invalid escape is reported at the letter and not
    // at the backslash.
    const char c = text_[pos_++];
    if (c != 'u') {
      const auto* escape = std::find_if(JSON_SHORT_ESCAPES.begin(), JSON_SHORT_ESCAPES.end(),
                                        [c](JsonShortEscape e) { return e.letter == c; });
      if (escape == JSON_SHORT_ESCAPES.end()) fail(at, "invalid escape " + describe(at) + " in a string");
      out.push_back(escape->byte);
      return;
    }
    char32_t unit = parse_hex4();
    if (is_high_surrogate(unit) && text_.substr(pos_, 2) == "\\u") {
      // Only a low surrogate completes the pair; anything else is read again
      // as an escape of its own and the high surrogate stays unpaired.
      const std::size_t next = pos_;
      pos_ += 2;
      const char32_t low = parse_hex4();
      if (is_low_surrogate(low))
        unit = combine_surrogates(unit, low);
      else
        pos_ = next;
    }
    append_code_point(out, unit);
  }

  char32_t parse_hex4() {
    char32_t unit = 0;
    // At the end of the text peek yields '\0', so a short escape fails as an unexpected character
    // or as end of input.
    for (int i = 0; i < 4; ++i, ++pos_) {
      const char c = peek();
      int digit;
      if (is_digit(c))
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        fail(pos_, "unexpected " + describe(pos_) + " in a \\u escape");
      // For "00e4" the digits 0, 0, 14, 4 accumulate to 0xE4.
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
  }

  std::string parse_number() {
    const std::size_t start = pos_;
    // NaN takes no sign; after '-' only 'I' or a digit may follow, so "-NaN" fails at the 'N'.
    if (peek() == 'N') {
      expect_literal("NaN");
    } else {
      if (peek() == '-') ++pos_;
      if (peek() == 'I') {
        expect_literal("Infinity");
      } else {
        // A leading zero stands alone, so "01" reads as 0 and the '1' is reported after the
        // document.
        if (peek() == '0')
          ++pos_;
        else
          digits();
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
    // The length is measured over the whole literal, sign and exponent included, and the fault
    // points at its first character.
    if (pos_ - start > JSON_MAX_NUMBER_LENGTH)
      fail(start, "number longer than " + std::to_string(JSON_MAX_NUMBER_LENGTH) + " characters");
    return std::string(text_.substr(start, pos_ - start));
  }

  // One or more digits.
  void digits() {
    // At least one digit is required, so "1." and "1e+" fail at the end of input.
    if (!is_digit(peek())) fail_unexpected();
    while (is_digit(peek())) ++pos_;
  }

  void expect_literal(std::string_view literal) {
    for (const char c : literal) {
      // Stops at the first mismatch: "tru" fails at column 4 as end of input, and "nan" at the
      // 'a'.
      if (peek() != c) fail_unexpected();
      ++pos_;
    }
  }

  // Only these four bytes count as white space; form feed, vertical tab and U+00A0 are refused as
  // characters.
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
    // Printable ASCII other than space is quoted; space, control bytes, DEL and any byte at or
    // above 0x80 (negative as a char) are given as U+XXXX.
    if (c > 0x20 && c < 0x7F) return std::string("character '") + c + "'";
    return "character " + code_point_name(at);
  }

  // "U+XXXX" for the character at `at`. REQUIRES: at < text_.size().
  std::string code_point_name(std::size_t at) const {
    std::size_t pos = at;
    char name[16];
    // Decodes the whole character that starts at `at`, so the bytes C2 A0 are named U+00A0.
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(next_code_point(text_, pos)));
    return name;
  }

  [[noreturn]] void fail_unexpected() const { fail(pos_, "unexpected " + describe(pos_)); }

  // Lines end at LF (record files reach here with CR LF and CR already made
  // LF); columns count characters, not bytes, from 1.
  [[noreturn]] void fail(std::size_t at, const std::string& fault) const {
    const std::string_view before = text_.substr(0, at);
    // Counts each LF before the fault; the first line is 1.
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n') + 1;  // npos + 1 is 0
    const auto starts_character = [](char b) { return !is_continuation(static_cast<unsigned char>(b)); };
    // Counts only the bytes that start a character. In ["äöü", x], 11 bytes come before the 'x',
    // three of them continuation bytes, so the column is 1 + 8 = 9.
    const std::size_t column =
        1 + static_cast<std::size_t>(std::count_if(before.begin() + static_cast<std::ptrdiff_t>(line_start),
                                                   before.end(), starts_character));
    throw ValueFailure(
        own("malformed JSON: " + fault + " at line " + std::to_string(line) + " column " + std::to_string(column)));
  }

  std::string_view text_;
  RepeatedNames repeated_;
  // Byte offset of the next unread byte; every fault is reported at some offset.
  std::size_t pos_ = 0;
};

}  // namespace

// Each call gets a fresh Parser, so no state is carried from one document to the next.
JsonValue parse_json(std::string_view text, RepeatedNames repeated) { return Parser(text, repeated).parse_document(); }

}  // namespace daxl
