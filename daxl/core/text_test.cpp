#include "daxl/core/text.hpp"

#include <gtest/gtest.h>

#include "daxl/core/failure.hpp"

namespace daxl {
namespace {

TEST(Trim, RemovesExactlyTheWhiteSpaceSet) {
  EXPECT_EQ(trim(" \t\r\n\v\f\x1c\x1f value \xc2\x85\xc2\xa0\xe3\x80\x80\xe2\x80\xa8"), "value");
  EXPECT_EQ(trim("\xe2\x80\x80 a b \xe2\x80\x8a"), "a b");  // U+2000, U+200A
  // U+FEFF and U+200B are not white space.
  EXPECT_EQ(trim("\xef\xbb\xbfx"), "\xef\xbb\xbfx");
  EXPECT_EQ(trim("x\xe2\x80\x8b"), "x\xe2\x80\x8b");
  EXPECT_EQ(trim("  \xe2\x80\xaf "), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim(" a\xc3\xa4\xf0\x9f\x98\x80 "), "a\xc3\xa4\xf0\x9f\x98\x80");  // multi-byte last character kept
}

// Each case goes through to_lower (ASCII takes its fast path) and through ICU alone.
TEST(ToLower, FullUnicodeMappingWithContext) {
  const std::pair<std::string, std::string> cases[] = {
      {"Asset-TYPE", "asset-type"},
      {"@AZ[`az{", "@az[`az{"},                  // the neighbours of the letters stay
      {"\xc3\x84", "\xc3\xa4"},                  // A with diaeresis
      {"\xc4\xb0", "i\xcc\x87"},                 // capital I with dot above
      {"\xe2\x84\xaa", "k"},                     // KELVIN SIGN
      {"\xce\x9f\xce\xa3", "\xce\xbf\xcf\x82"},  // final capital sigma becomes final sigma
      {"\xce\xa3\xce\x9f", "\xcf\x83\xce\xbf"},  // non-final sigma stays medial
      {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},  // DESERET CAPITAL LONG I, above U+FFFF
      {"A\xed\xa0\x80", "a\xed\xa0\x80"},        // an unpaired surrogate passes unchanged
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(to_lower(input), expected) << input;
    EXPECT_EQ(to_lower_icu(input), expected) << input;
  }
}

// Only A-Z change: a non-ASCII byte, a KELVIN SIGN's or one that is no
// UTF-8 at all, stays as it is rather than being lower-cased or refused.
TEST(ToLower, AsciiOnlyLeavesEveryOtherByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"Content-LENGTH:", "content-length:"},
      {"@AZ[`az{", "@az[`az{"},
      {"\xe2\x84\xaa"
       "B",
       "\xe2\x84\xaa"
       "b"},
      {"\xc3\x84\xff\xc0N", "\xc3\x84\xff\xc0n"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(to_lower_ascii(input), expected) << input;
}

TEST(Utf8, StrictDecodingRejectsEveryIllFormedSequence) {
  const std::pair<std::string, std::size_t> bad[] = {
      {"ab\xc0\xaf", 2},                // overlong
      {"\xe0\x80\xaf", 0},              // overlong three-byte
      {"\xed\xa0\x80", 0},              // encoded surrogate
      {"abcdefgh\xf4\x90\x80\x80", 8},  // above U+10FFFF
      {"x\xe2\x82", 1},                 // truncated at the end
      {"\xff", 0},
      {"ok\x80", 2},  // stray continuation byte
  };
  for (const auto& [bytes, offset] : bad) EXPECT_EQ(find_invalid_utf8(bytes), offset);
  EXPECT_EQ(find_invalid_utf8("plain \xc3\xa4 \xf0\x9f\x98\x80 \xef\xbb\xbf"), std::string_view::npos);
  EXPECT_THROW(check_utf8("\xc3", "input"), ValueFailure);
}

TEST(Utf8, UnpairedSurrogatesCannotBeEncoded) {
  EXPECT_THROW(require_encodable("a\xed\xb0\x80", "value"), ValueFailure);
  EXPECT_NO_THROW(require_encodable("a\xf0\x9f\x98\x80", "value"));
  // U+D7FF and U+FFFD: a byte 0xED, or 0xBF, alone is no surrogate.
  EXPECT_NO_THROW(require_encodable("\xed\x9f\xbf \xef\xbf\xbd", "value"));
  EXPECT_THROW(require_encodable("\xed\x9f\xbf \xed\xa0\x80", "value"), ValueFailure);
}

TEST(Utf16, SurrogatePairsSplitAndCombine) {
  struct Case {
    char32_t code_point, high, low;
  };
  const Case cases[] = {{0x10000, 0xD800, 0xDC00}, {0x1F600, 0xD83D, 0xDE00}, {0x10FFFF, 0xDBFF, 0xDFFF}};
  for (const auto& [code_point, high, low] : cases) {
    EXPECT_EQ(high_surrogate_of(code_point), high) << std::hex << static_cast<unsigned>(code_point);
    EXPECT_EQ(low_surrogate_of(code_point), low) << std::hex << static_cast<unsigned>(code_point);
    EXPECT_EQ(combine_surrogates(high, low), code_point) << std::hex << static_cast<unsigned>(code_point);
  }
  EXPECT_FALSE(is_high_surrogate(0xD7FF) || is_high_surrogate(0xDC00) || is_low_surrogate(0xDBFF) ||
               is_low_surrogate(0xE000) || is_surrogate(0xD7FF) || is_surrogate(0xE000));
  EXPECT_TRUE(is_high_surrogate(0xD800) && is_high_surrogate(0xDBFF) && is_low_surrogate(0xDC00) &&
              is_low_surrogate(0xDFFF) && is_surrogate(0xD800) && is_surrogate(0xDFFF));
}

TEST(SplitLines, LinesWithoutTheirLineEnds) {
  const std::pair<std::string, std::vector<std::string_view>> cases[] = {
      {"", {}},       {"a", {"a"}},
      {"a\n", {"a"}}, {"a\n\nb", {"a", "", "b"}},
      {"\n", {""}},   {"a\r\nb\n\n", {"a\r", "b", ""}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(split_lines(text), lines) << text;
}

TEST(Join, PutsTheSeparatorBetweenEveryTwoParts) {
  EXPECT_EQ(join({}, ", "), "");
  EXPECT_EQ(join({"a"}, ", "), "a");
  EXPECT_EQ(join({"", "b", ""}, ","), ",b,");
}

}  // namespace
}  // namespace daxl
