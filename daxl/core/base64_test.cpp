#include "daxl/core/base64.hpp"

#include <gtest/gtest.h>

#include "daxl/testing/signer.hpp"

namespace daxl {
namespace {

using namespace std::string_literals;

TEST(DecodeBase64, DecodesStrictStandardBase64) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAAA", "\0\0\0"s},
      {"////", "\xff\xff\xff"},
      // Leftover low bits of the last data character are not examined.
      {"Zh==", "f"},
      {"Zm9=", "fo"},
      {"Zm//", "f\x6f\xff"},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(decode_base64(text), bytes) << text;
}

TEST(DecodeBase64, RejectsEverythingElse) {
  const std::string rejected[] = {
      "Zg",
      "Zg=",
      "Zm8",
      "Zm9vYg",  // padding missing or incomplete
      "Zg===",
      "Zm8==",
      "Zm9v=",
      "Zm9v====",  // surplus padding
      "=",
      "====",
      "=Zm9",
      "==Zg",  // padding at the start
      "Zg==Zg==",
      "Zg=A",
      "Z=g=",
      "Zm8=A===",  // data after padding
      "Z",
      "Z===",
      "Zm9vY",
      "Zm9vY===",  // a lone final data character
      " Zm9",
      "Zm9v ",
      "Zm 9",
      "Zm\n9",
      "Zm9v\n",
      "Zm9\r",
      "Zm9\t",
      "Zm\r\n9v",  // white space
      "-_-_",
      "Zm9-",
      "Zm9_",
      "Zm9.",  // URL-safe and other characters
      "Zm\xc3\xa4",
      "Zm9v\xc3\xa4==",
      "Zm9\xef\xbc\x8b",  // non-ASCII
      "Zm9\0"s,
      "\0\0\0\0"s,
  };
  for (const std::string& text : rejected) EXPECT_EQ(decode_base64(text), std::nullopt) << text;
}

TEST(DecodeBase64, ReadsBackWhatOpenSslWrites) {
  std::string bytes;
  for (std::size_t size = 0; size <= 100; ++size) {
    EXPECT_EQ(decode_base64(testing::encode_base64(bytes)), bytes) << "size " << size;
    bytes.push_back(static_cast<char>(size * 167 + 13));
  }
}

TEST(CanonicalBase64, GivesOneSpellingForTheSameBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zg==", "Zg=="}, {"Zh==", "Zg=="},
      {"Zm9=", "Zm8="}, {"Zm9vYmFy", "Zm9vYmFy"},
      {"", ""},         {"not base64!", "not base64!"},
      {"Zg", "Zg"},
  };
  for (const auto& [text, canonical] : cases) EXPECT_EQ(canonical_base64(text), canonical) << text;
}

}  // namespace
}  // namespace daxl
