/*
 * Tests json_text_form on parsed JSON. Scalars take their text form: True/False/None, exact
 * integers, shortest round-trip decimals in plain notation for exponents -4 through 15, signed
 * zeros, and overflow to inf or underflow to zero. Arrays and objects come back as compact JSON,
 * with number literals kept as written and strings re-escaped.
 */
#include "daxl/core/json_text_form.hpp"

#include <gtest/gtest.h>

namespace daxl {
namespace {

// Parses and then renders, so each case exercises parse_json as well as json_text_form.
std::string text_form(std::string_view json) { return json_text_form(parse_json(json)); }

TEST(JsonTextForm, ScalarValues) {
  // Each pair is an input JSON text and its expected form. The built literals reach at_least_one
  // when from_chars reports out of range. For example, "0." then ten zeros then "1e400" has a lead
  // exponent of -11, and -11 plus 400 is at least zero, so it gives inf. The "1" with 400 zeros
  // and "e-100" stays in range and prints 1e+300.
  const std::pair<std::string, std::string> cases[] = {
      {R"("text")", "text"},
      {R"("  padded  ")", "  padded  "},  // trimming belongs to the loader
      {R"("")", ""},
      {"true", "True"},
      {"false", "False"},
      {"null", "None"},
      // Integers: exact decimal at any size.
      {"0", "0"},
      {"-0", "0"},
      {"42", "42"},
      {"-42", "-42"},
      {"123456789012345678", "123456789012345678"},
      {"-123456789012345678901234567890", "-123456789012345678901234567890"},
      // Other numbers: shortest round trip, plain for exponents -4..15.
      {"1.5", "1.5"},
      {"2.0", "2.0"},
      {"2.000", "2.0"},
      {"0.1", "0.1"},
      {"100.0", "100.0"},
      {"1E2", "100.0"},
      {"1e+2", "100.0"},
      {"0.1e1", "1.0"},
      {"12345.678e-3", "12.345678"},
      {"-2.5", "-2.5"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"0.0001", "0.0001"},
      {"0.00012", "0.00012"},
      {"0.00001", "1e-05"},
      {"1e-5", "1e-05"},
      {"-1.25e-7", "-1.25e-07"},
      {"1e15", "1000000000000000.0"},
      {"1.5e15", "1500000000000000.0"},
      {"123456789012345.6", "123456789012345.6"},
      {"9999999999999998.0", "9999999999999998.0"},
      {"9999999999999999.0", "1e+16"},  // rounds to 1e16 before the notation is chosen
      {"1e16", "1e+16"},
      {"123456789012345678.0", "1.2345678901234568e+17"},
      {"1.5e300", "1.5e+300"},
      {"1e100", "1e+100"},
      {"5e-324", "5e-324"},
      {"3e-324", "5e-324"},
      {"1e-310", "1e-310"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"-1.7976931348623157e308", "-1.7976931348623157e+308"},
      // Zeros keep their sign.
      {"0.0", "0.0"},
      {"-0.0", "-0.0"},
      {"0e5", "0.0"},
      {"-0E-5", "-0.0"},
      {"0.000e999999999999999999", "0.0"},
      // Beyond a double: overflow to infinity, underflow to zero.
      {"1e400", "inf"},
      {"-1e400", "-inf"},
      {"1.7976931348623159e308", "inf"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"2e-324", "0.0"},
      {"1e99999999999999999999", "inf"},
      {"-1e-99999999999999999999", "-0.0"},
      {"0." + std::string(400, '0') + "1", "0.0"},
      {"0." + std::string(10, '0') + "1e400", "inf"},
      {"-1" + std::string(400, '0') + ".0e-800", "-0.0"},
      {"1" + std::string(400, '0') + ".0", "inf"},
      {"1" + std::string(400, '0') + "e-100", "1e+300"},
      // The bare literals.
      {"NaN", "nan"},
      {"Infinity", "inf"},
      {"-Infinity", "-inf"},
  };
  // Streaming the input makes a failure name its case.
  for (const auto& [json, expected] : cases) EXPECT_EQ(text_form(json), expected) << json;
}

TEST(JsonTextForm, ArraysAndObjectsAsCompactJson) {
  const std::pair<std::string, std::string> cases[] = {
      {"[]", "[]"},
      {"{ }", "{}"},
      {"[ 1 , 2.50 , -0 , 1E2 , NaN , -Infinity ]", "[1,2.50,-0,1E2,NaN,-Infinity]"},
      {"{ \"a\" : [ true , false , null ] ,\n \"b\" : { } }", R"({"a":[true,false,null],"b":{}})"},
      {R"([[["deep"]]])", R"([[["deep"]]])"},
      {R"({"z":1,"a":2})", R"({"z":1,"a":2})"},  // document order, not sorted
      {R"(["\/ \u00e9 \ud83d\ude00 \ud800 \"q\" \u007f\u0001"])",
       R"(["/ \u00e9 \ud83d\ude00 \ud800 \"q\" \u007f\u0001"])"},
      {"{\"\xc3\xa4\\n\":\"\xf0\x9f\x98\x80\"}", R"({"\u00e4\n":"\ud83d\ude00"})"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(text_form(json), expected) << json;
}

}  // namespace
}  // namespace daxl
