#include "daxl/core/json_string.hpp"

#include <gtest/gtest.h>

namespace daxl {
namespace {

TEST(JsonString, EscapesEverythingOutsidePrintableAscii) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"plain / text ~", R"("plain / text ~")"},
      {"\"\\\b\f\n\r\t", R"("\"\\\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
      {"\xc3\xa9\xef\xbf\xbf", R"("\u00e9\uffff")"},  // U+00E9, U+FFFF
      {"\xc3\xa4\xe2\x82\xac", R"("\u00e4\u20ac")"},  // U+00E4, U+20AC
      {"\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},      // U+1F600 as a pair
      {"\xf4\x8f\xbf\xbf", R"("\udbff\udfff")"},      // U+10FFFF
      {"\xed\xa0\xbd", R"("\ud83d")"},                // an unpaired surrogate from a JSON escape
      {"\xed\xa0\xbd"
       "a\xed\xb8\x80",
       R"("\ud83da\ude00")"},  // unpaired surrogates stay single
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(json_string(text), expected) << expected;
}

}  // namespace
}  // namespace daxl
