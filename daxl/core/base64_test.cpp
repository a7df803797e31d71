#include "daxl/core/base64.hpp"

#include <gtest/gtest.h>

#include <vector>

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

// The check without decoding says yes exactly when decoding gives that many
// bytes: on strict Base64 of every length near a key's, and on every kind of
// fault in a key's text.
TEST(IsBase64OfSize, AgreesWithDecoding) {
  const std::string key = testing::encode_base64(std::string(32, '\x5a'));
  std::vector<std::string> texts = {"", "Zg==", "Zm8=", "Zm9v", "Zh==", "Zg", "Zg===", "=Zm9", "Zg=A", "Zm9\0"s};
  for (std::size_t size = 28; size <= 36; ++size) texts.push_back(testing::encode_base64(std::string(size, '\x01')));
  for (const std::string& fault : {"-"s, "_"s, "="s, " "s, "\n"s, "\0"s, "\xc3"s}) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{20}, std::size_t{42}, std::size_t{43}}) {
      texts.push_back(std::string(key).replace(at, 1, fault));
      texts.push_back(std::string(key).insert(at, fault));
    }
  }
  texts.push_back(key + "AAAA");
  texts.push_back(key.substr(0, 40));
  for (const std::string& text : texts) {
    const auto decoded = decode_base64(text);
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{31},
                                   std::size_t{32}, std::size_t{33}})
      EXPECT_EQ(is_base64_of_size(text, size), decoded && decoded->size() == size) << text << " " << size;
  }
  EXPECT_TRUE(is_base64_of_size(key, 32));
}

}  // namespace
}  // namespace daxl
