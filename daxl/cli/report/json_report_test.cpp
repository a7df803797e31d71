#include "daxl/cli/report/json_report.hpp"

#include <gtest/gtest.h>

namespace daxl::cli {
namespace {

TEST(WriteJsonReport, IndentsSortsAndEndsWithLineEnd) {
  const ReportValue report = ReportValue::object({
      {"\xee\x80\x80", ReportValue::null()},        // U+E000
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

// JSON Lines: the same value on one line, no white space between tokens, the
// same escapes (a line break inside a string cannot end the line).
TEST(WriteJsonLine, OneLineSortedAndAscii) {
  const ReportValue line = ReportValue::object({
      {"status", ReportValue::of(std::string("FAILED"))},
      {"line", ReportValue::number(18446744073709551615ULL)},
      {"error", ReportValue::of(std::string("a\nb \xe2\x80\xa8 \\ \""))},
      {"checks", ReportValue::object({{"b", ReportValue::null()}, {"a", ReportValue::of(true)}})},
      {"details", ReportValue::object({})},
  });
  EXPECT_EQ(write_json_line(line),
            "{\"checks\":{\"a\":true,\"b\":null},\"details\":{},\"error\":\"a\\nb \\u2028 \\\\ \\\"\","
            "\"line\":18446744073709551615,\"status\":\"FAILED\"}");
}

// An unpaired surrogate (from a JSON record's escape) stays its own escape in
// the report, but is U+FFFD in a JSON line, which strict parsers (jq) would
// refuse, with every line after it; a pair stays a pair in both.
TEST(WriteJsonLine, UnpairedSurrogatesAsReplacementCharacters) {
  const struct {
    std::string text;
    std::string report;  // the string literal in each
    std::string line;
  } cases[] = {
      {"x\xed\xa0\x80y", "\"x\\ud800y\"", "\"x\\ufffdy\""},
      {"\xed\xbf\xbf", "\"\\udfff\"", "\"\\ufffd\""},
      {"\xed\xa0\xbd\xed\xb8\x80", "\"\\ud83d\\ude00\"", "\"\\ufffd\\ufffd\""},  // halves kept apart
      {"\xf0\x9f\x98\x80", "\"\\ud83d\\ude00\"", "\"\\ud83d\\ude00\""},          // U+1F600
      {"\xef\xbf\xbd", "\"\\ufffd\"", "\"\\ufffd\""},
  };
  for (const auto& c : cases) {
    const ReportValue value = ReportValue::object({{c.text, ReportValue::of(c.text)}});
    EXPECT_EQ(write_json_report(value), "{\n  " + c.report + ": " + c.report + "\n}\n") << c.text;
    EXPECT_EQ(write_json_line(value), "{" + c.line + ":" + c.line + "}") << c.text;
  }
}

}  // namespace
}  // namespace daxl::cli
