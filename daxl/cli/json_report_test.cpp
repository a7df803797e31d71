#include "daxl/cli/json_report.hpp"

#include <gtest/gtest.h>

namespace daxl::cli {
namespace {

TEST(JsonString, EscapesEverythingOutsidePrintableAscii) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain / text", "\"plain / text\""},
      {"\"\\", "\"\\\"\\\\\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x1f\x7f", 3), "\"\\u0000\\u001f\\u007f\""},
      {"\xc3\xa4\xe2\x82\xac", "\"\\u00e4\\u20ac\""},
      {"\xf0\x9f\x98\x80", "\"\\ud83d\\ude00\""},
      {"\xed\xa0\xbd", "\"\\ud83d\""},  // an unpaired surrogate kept from a JSON escape
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(json_string(text), expected);
}

TEST(WriteJsonReport, IndentsSortsAndEndsWithLineEnd) {
  const ReportValue report = ReportValue::object({
      {"\xee\x80\x80", ReportValue::null()},       // U+E000
      {"\xf0\x9f\x98\x80", ReportValue::of(true)},  // U+1F600 sorts after U+E000 by code point
      {"b", ReportValue::object({})},
      {"a", ReportValue::object({{"y", ReportValue::of(false)}, {"x", ReportValue::of(std::string("v"))}})},
  });
  EXPECT_EQ(write_json_report(report),
            "{\n"
            "  \"a\": {\n"
            "    \"x\": \"v\",\n"
            "    \"y\": false\n"
            "  },\n"
            "  \"b\": {},\n"
            "  \"\\ue000\": null,\n"
            "  \"\\ud83d\\ude00\": true\n"
            "}\n");
  EXPECT_EQ(write_json_report(ReportValue::object({})), "{}\n");
}

}  // namespace
}  // namespace daxl::cli
