#include "daxl/core/record.hpp"

#include <gtest/gtest.h>

namespace daxl {
namespace {

struct ParseCase {
  std::string text;
  FieldMap expected;
};

TEST(ParseRecord, LineFormatRules) {
  const ParseCase cases[] = {
      {"", {}},
      {"# only a comment\n\n   \n", {}},
      {"Version: DAXL-1\r\n", {{"version", "DAXL-1"}}},
      // A lone CR does not end a line; one at the end of a line is trimmed away.
      {"Version: DAXL-1\rX\n", {{"version", "DAXL-1\rX"}}},
      {"Version: DAXL-1\r\rPublisher: p\r\n", {{"version", "DAXL-1\r\rPublisher: p"}}},
      {"  # Version: X\n", {}},
      {"Version # x: y\n", {{"version # x", "y"}}},
      {"Canonical: https://records.example/a:b", {{"canonical", "https://records.example/a:b"}}},
      {"TYPE: Model\n", {{"asset-type", "Model"}}},
      {"Version: A\nversion: B\n", {{"version", "B"}}},
      {"Version: A\nVersion:\n", {{"version", ""}}},
      {"Type: dataset\nAsset-Type: model\n", {{"asset-type", "model"}}},
      {"sha256: ab\npubkey: k\ntimestamp: t\n", {{"asset-sha256", "ab"}, {"public-key", "k"}, {"generated-at", "t"}}},
      {"\xef\xbb\xbfVersion: DAXL-1\n", {{"\xef\xbb\xbfversion", "DAXL-1"}}},
      {": orphan\n", {{"", "orphan"}}},
      {"Asset Type: model\n", {{"asset type", "model"}}},
      {"no colon here\n", {}},
      // Only LF separates lines: U+2028, U+0085 and form feed do not.
      {"A: 1\xe2\x80\xa8"
       "B: 2\xc2\x85"
       "C: 3\fD: 4",
       {{"a",
         "1\xe2\x80\xa8"
         "B: 2\xc2\x85"
         "C: 3\fD: 4"}}},
      // Names and values are trimmed of the whole white-space set, names lower-cased fully.
      {"\xc2\xa0\xc3\x84sset\xe3\x80\x80:\xe2\x80\x83 v \xe2\x80\xa9\n", {{"\xc3\xa4sset", "v"}}},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(parse_record(c.text), c.expected) << c.text;
}

TEST(Fields, EmptyValueCountsAsMissing) {
  const FieldMap fields = {{"version", ""}, {"publisher", "p"}};
  EXPECT_FALSE(present(fields, "version"));
  EXPECT_FALSE(present(fields, "canonical"));
  EXPECT_EQ(present(fields, "publisher"), "p");
  EXPECT_EQ(value_or_empty(fields, "canonical"), "");
}

}  // namespace
}  // namespace daxl
