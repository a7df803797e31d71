/*
 * Tests parse_json on literal documents: the tree it builds, each kind of top-level value, string
 * escapes with surrogate pairing, the exact failure text with line and column for malformed input,
 * both treatments of repeated names, and the limits on nesting and number length. Trees are
 * compared through json_text_form and failures through the ValueFailure's what(), so the tests
 * also fix the wording of each message.
 */
#include "daxl/core/json_reader.hpp"

#include <gtest/gtest.h>

#include "daxl/core/failure.hpp"
#include "daxl/core/json_text_form.hpp"

namespace daxl {
namespace {

using namespace std::string_literals;

// The parsed tree written back compactly, to compare whole trees at a glance.
std::string text_form(std::string_view json) { return json_text_form(parse_json(json)); }

// Returns the message, or "accepted", so a document that is wrongly accepted shows up as a
// mismatched string; exceptions of other types propagate and fail the test.
std::string failure_of(std::string_view json) {
  try {
    parse_json(json);
  } catch (const ValueFailure& failure) {
    return failure.what();
  }
  return "accepted";
}

// depth '[' followed by depth ']', e.g. 3 gives "[[[]]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each level adds `{"a":`, five characters, so the nth '{' sits at column 5(n-1)+1 and the 501st
// at column 2501.
std::string nested_objects(std::size_t depth) {
  std::string json;
  for (std::size_t i = 0; i < depth; ++i) json += R"({"a":)";
  return json + "1" + std::string(depth, '}');
}

TEST(ParseJson, BuildsTheDocumentTree) {
  const JsonValue document =
      parse_json(" {\"n\\u0041me\" : [\"x\\ty\", -0, 1E2, NaN, true, false, null],\t\"o\":{}}\r\n");
  ASSERT_EQ(document.kind, JsonValue::Kind::Object);
  ASSERT_EQ(document.members.size(), 2u);
  EXPECT_EQ(document.members[0].first, "nAme");
  const JsonValue& array = document.members[0].second;
  ASSERT_EQ(array.kind, JsonValue::Kind::Array);
  ASSERT_EQ(array.items.size(), 7u);
  EXPECT_EQ(array.items[0].kind, JsonValue::Kind::String);
  EXPECT_EQ(array.items[0].text, "x\ty");
  EXPECT_EQ(array.items[1].kind, JsonValue::Kind::Number);
  // Numbers keep their literal: "-0" and "1E2" are not normalised.
  EXPECT_EQ(array.items[1].text, "-0");
  EXPECT_EQ(array.items[2].text, "1E2");
  EXPECT_EQ(array.items[3].kind, JsonValue::Kind::Number);
  EXPECT_EQ(array.items[3].text, "NaN");
  EXPECT_EQ(array.items[4].kind, JsonValue::Kind::True);
  EXPECT_EQ(array.items[5].kind, JsonValue::Kind::False);
  EXPECT_EQ(array.items[6].kind, JsonValue::Kind::Null);
  EXPECT_EQ(document.members[1].first, "o");
  EXPECT_EQ(document.members[1].second.kind, JsonValue::Kind::Object);
  EXPECT_TRUE(document.members[1].second.members.empty());
}

TEST(ParseJson, AcceptsEveryTopLevelValue) {
  // A document may be any single value, not only an array or an object.
  const std::pair<std::string, JsonValue::Kind> cases[] = {
      {"\"s\"", JsonValue::Kind::String},     {"0", JsonValue::Kind::Number},
      {"-Infinity", JsonValue::Kind::Number}, {"Infinity", JsonValue::Kind::Number},
      {"true", JsonValue::Kind::True},        {"null", JsonValue::Kind::Null},
      {" [ ] ", JsonValue::Kind::Array},      {"\n{\r}\t", JsonValue::Kind::Object},
  };
  for (const auto& [json, kind] : cases) EXPECT_EQ(parse_json(json).kind, kind) << json;
}

TEST(ParseJson, DecodesStringEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e4\u00C4")", "\xc3\xa4\xc3\x84"},
      {R"("\u0000")", "\0"s},
      {R"("\uD83D\uDE00")", "\xf0\x9f\x98\x80"},          // a pair is one code point
      {R"("\uD83D")", "\xed\xa0\xbd"},                    // lone high surrogate kept
      {R"("\uDE00")", "\xed\xb8\x80"},                    // lone low surrogate kept
      {R"("\uDE00\uD83D")", "\xed\xb8\x80\xed\xa0\xbd"},  // wrong order pairs nothing
      {R"("\uD83Dx\uDE00")", "\xed\xa0\xbdx\xed\xb8\x80"},
      {R"("\uD83D\u0041")",
       "\xed\xa0\xbd"
       "A"},
      {R"("\uD800\uD83D\uDE00")", "\xed\xa0\x80\xf0\x9f\x98\x80"},  // second high pairs with the low
      {R"("\uD83D\n")", "\xed\xa0\xbd\n"},
      {"\"raw \xc3\xa4 \xf0\x9f\x98\x80 \x7f\"", "raw \xc3\xa4 \xf0\x9f\x98\x80 \x7f"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(parse_json(json).text, expected) << json;
}

TEST(ParseJson, RejectsMalformedDocumentsNamingThePlace) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "unexpected end of input at line 1 column 1"},
      {"  \n ", "unexpected end of input at line 2 column 2"},
      {"\xef\xbb\xbf{}", "byte-order mark at the start of the document at line 1 column 1"},
      {"{} x", "unexpected character 'x' after the document at line 1 column 4"},
      {"{}{}", "unexpected character '{' after the document at line 1 column 3"},
      {"[1]\0"s, "unexpected character U+0000 after the document at line 1 column 4"},
      {"{\n  \"a\": 1,\n    }", "unexpected character '}' at line 3 column 5"},
      {"[\"\xc3\xa4\xc3\xb6\xc3\xbc\", x]", "unexpected character 'x' at line 1 column 9"},  // characters, not bytes
      {"[1,]", "unexpected character ']' at line 1 column 4"},
      {"[1 2]", "unexpected character '2' at line 1 column 4"},
      {"[", "unexpected end of input at line 1 column 2"},
      {"{\"a\"", "unexpected end of input at line 1 column 5"},
      {"{\"a\" 1}", "unexpected character '1' at line 1 column 6"},
      {"{\"a\":1,}", "unexpected character '}' at line 1 column 8"},
      {"{a:1}", "unexpected character 'a' at line 1 column 2"},
      {"{'a':1}", "unexpected character ''' at line 1 column 2"},
      {"/* c */ 1", "unexpected character '/' at line 1 column 1"},
      // White space is space, tab, LF and CR only.
      {"[\f1]", "unexpected character U+000C at line 1 column 2"},
      {"[\v1]", "unexpected character U+000B at line 1 column 2"},
      {"\xc2\xa0"
       "1",
       "unexpected character U+00A0 at line 1 column 1"},
      // Numbers.
      {"01", "unexpected character '1' after the document at line 1 column 2"},
      {"[-01]", "unexpected character '1' at line 1 column 4"},
      {"+1", "unexpected character '+' at line 1 column 1"},
      {".5", "unexpected character '.' at line 1 column 1"},
      {"1.", "unexpected end of input at line 1 column 3"},
      {"1.e5", "unexpected character 'e' at line 1 column 3"},
      {"1e", "unexpected end of input at line 1 column 3"},
      {"1e+", "unexpected end of input at line 1 column 4"},
      {"-", "unexpected end of input at line 1 column 2"},
      {"- 1", "unexpected character U+0020 at line 1 column 2"},
      {"0x10", "unexpected character 'x' after the document at line 1 column 2"},
      {"-NaN", "unexpected character 'N' at line 1 column 2"},
      {"+Infinity", "unexpected character '+' at line 1 column 1"},
      {"Inf", "unexpected end of input at line 1 column 4"},
      {"-Infinite", "unexpected character 'e' at line 1 column 9"},
      {"nan", "unexpected character 'a' at line 1 column 2"},
      {"infinity", "unexpected character 'i' at line 1 column 1"},
      {"True", "unexpected character 'T' at line 1 column 1"},
      {"tru", "unexpected end of input at line 1 column 4"},
      // Strings.
      {"\"abc", "unexpected end of input in a string at line 1 column 5"},
      {"\"abc\\", "unexpected end of input in a string at line 1 column 6"},
      {"\"a\x01\"", "control character U+0001 not escaped in a string at line 1 column 3"},
      {"\"\x1f\"", "control character U+001F not escaped in a string at line 1 column 2"},
      {"\"tab\there\"", "control character U+0009 not escaped in a string at line 1 column 5"},
      {"[\n\"line\nbreak\"]", "control character U+000A not escaped in a string at line 2 column 6"},
      {"\"\0\""s, "control character U+0000 not escaped in a string at line 1 column 2"},
      {"\"\\x\"", "invalid escape character 'x' in a string at line 1 column 3"},
      {"\"\\'\"", "invalid escape character ''' in a string at line 1 column 3"},
      {"\"\\U0041\"", "invalid escape character 'U' in a string at line 1 column 3"},
      {"\"\\u12G4\"", "unexpected character 'G' in a \\u escape at line 1 column 6"},
      {"\"\\u12\"", "unexpected character '\"' in a \\u escape at line 1 column 6"},
      {"\"\\uD800\\u12\"", "unexpected character '\"' in a \\u escape at line 1 column 12"},
      {"\"\\u", "unexpected end of input in a \\u escape at line 1 column 4"},
  };
  for (const auto& [json, fault] : cases) EXPECT_EQ(failure_of(json), "malformed JSON: " + fault) << json;
}

TEST(ParseJson, RepeatedNameKeepsFirstPlaceAndLastValue) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"b":1,"a":2,"b":3,"c":4,"b":5})", R"({"b":5,"a":2,"c":4})"},
      {R"({"a":1,"A":2,"a":{"a":1,"a":2}})", R"({"a":{"a":2},"A":2})"},  // names are case-sensitive
      {R"({"\u0061":1,"a":2})", R"({"a":2})"},                           // compared after decoding
      {R"([{"x":1,"x":2},{"x":3}])", R"([{"x":2},{"x":3}])"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(text_form(json), expected) << json;
}

// Where a repeated name is a writer's mistake, it is refused at its second
// appearance, at any depth, after decoding; the same documents without the
// repetition are accepted.
TEST(ParseJson, RepeatedNameRefusedWhereAsked) {
  const auto refused = [](std::string_view json) {
    try {
      parse_json(json, RepeatedNames::Refused);
    } catch (const ValueFailure& failure) {
      return std::string(failure.what());
    }
    return std::string("accepted");
  };
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":1,"b":2,"a":3})", "malformed JSON: repeated name at line 1 column 14"},
      {R"({"\u0061":1,"a":2})", "malformed JSON: repeated name at line 1 column 13"},
      {R"([{"x":1},{"y":{"x":1,"x":2}}])", "malformed JSON: repeated name at line 1 column 22"},
      {R"({"a":1,"A":2})", "accepted"},
      {R"({"a":{"a":1},"b":{"a":2}})", "accepted"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(refused(json), expected) << json;
}

TEST(ParseJson, RepeatedNamesInAHugeObject) {
  // Declares k0..k99999, then repeats every odd key in descending order with its own number as
  // value, to check merging on 150001 members.
  constexpr int COUNT = 100000;
  std::string json = "{";
  for (int i = 0; i < COUNT; ++i) json += "\"k" + std::to_string(i) + "\":0,";
  for (int i = COUNT - 1; i >= 0; i -= 2) json += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  json += "\"last\":1}";
  const JsonValue document = parse_json(json);
  // 100000 distinct keys plus "last".
  ASSERT_EQ(document.members.size(), static_cast<std::size_t>(COUNT) + 1);
  for (int i = 0; i < COUNT; ++i) {
    ASSERT_EQ(document.members[i].first, "k" + std::to_string(i));
    // Odd keys carry their last value i, even keys keep 0, all at their first places.
    ASSERT_EQ(document.members[i].second.text, i % 2 ? std::to_string(i) : "0");
  }
  EXPECT_EQ(document.members.back().first, "last");
}

TEST(ParseJson, NestingLimit) {
  // Exactly 500 levels of either container are accepted.
  EXPECT_EQ(text_form(nested_arrays(JSON_MAX_DEPTH)), nested_arrays(JSON_MAX_DEPTH));
  EXPECT_EQ(parse_json(nested_objects(JSON_MAX_DEPTH)).kind, JsonValue::Kind::Object);
  const std::string too_deep = "malformed JSON: nesting deeper than 500 levels at line 1 column ";
  // One level more fails at the 501st '['.
  EXPECT_EQ(failure_of(nested_arrays(JSON_MAX_DEPTH + 1)), too_deep + "501");
  EXPECT_EQ(failure_of(nested_objects(JSON_MAX_DEPTH + 1)), too_deep + "2501");
  // Far deeper input fails at the same place without recursing further, and so does input that is
  // never closed.
  EXPECT_EQ(failure_of(nested_arrays(100000)), too_deep + "501");
  EXPECT_EQ(failure_of(std::string(100000, '[')), too_deep + "501");
  EXPECT_EQ(failure_of(nested_objects(100000)), too_deep + "2501");
}

TEST(ParseJson, NumberLengthLimit) {
  // "9" and 4299 zeros: 4300 characters, exactly the limit.
  const std::string digits = "9" + std::string(JSON_MAX_NUMBER_LENGTH - 1, '0');
  EXPECT_EQ(text_form(digits), digits);  // an integer at the limit stays exact
  // The sign counts toward the length: "-" plus 4299 digits also has 4300 characters.
  const std::string negative = "-" + digits.substr(0, JSON_MAX_NUMBER_LENGTH - 1);
  EXPECT_EQ(text_form(negative), negative);
  EXPECT_EQ(text_form("0.9" + std::string(JSON_MAX_NUMBER_LENGTH - 3, '0')), "0.9");
  const std::string too_long = "malformed JSON: number longer than 4300 characters at line 1 column ";
  // One character over the limit fails at the number's start, column 1.
  EXPECT_EQ(failure_of(digits + "1"), too_long + "1");
  EXPECT_EQ(failure_of("-" + digits), too_long + "1");
  // "[0, " takes four columns, so the long number starts at column 5.
  EXPECT_EQ(failure_of("[0, 0." + digits + "]"), too_long + "5");
  // Exponent digits count toward the length as well.
  EXPECT_EQ(failure_of("1e" + digits), too_long + "1");
}

}  // namespace
}  // namespace daxl
