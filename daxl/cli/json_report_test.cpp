/*
 * Checks the JSON report's layout: nesting indents two spaces a level, members come out sorted
 * whatever order they are given in, non-ASCII names are escaped, and an empty object prints as {}.
 */
#include "daxl/cli/json_report.hpp"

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
  // An empty top-level object still gets the final line end.
  EXPECT_EQ(write_json_report(ReportValue::object({})), "{}\n");
}

}  // namespace
}  // namespace daxl::cli
