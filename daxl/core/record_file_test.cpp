#include "daxl/core/record_file.hpp"

#include <gtest/gtest.h>

#include "daxl/core/failure.hpp"
#include "daxl/core/thread_buffer.hpp"
#include "daxl/testing/run.hpp"

namespace daxl {
namespace {

std::string failure_of(const std::string& path) {
  try {
    load_record(path);
  } catch (const ValueFailure& failure) {
    return failure.what();
  }
  return "loaded";
}

TEST(RecordFromJson, BuildsTheFieldMap) {
  const std::pair<std::string, FieldMap> cases[] = {
      {"{}", {}},
      // Names are lower-cased and aliased in member order; a repeated name
      // holds its first place with its last value.
      {R"({"Type":"a","asset-type":"b","Type":"c"})", {{"asset-type", "b"}}},
      {R"({"Type":"a","Asset-Type":"b"})", {{"asset-type", "b"}}},
      {R"({"\u00c4B":"x"," Version":"DAXL-1"})",
       {{"\xc3\xa4"
         "b",
         "x"},
        {" version", "DAXL-1"}}},
      // Text forms, then trimmed.
      {R"({"timestamp":42,"evidence":null,"sha256":1.0,"Flag":true})",
       {{"generated-at", "42"}, {"evidence", "None"}, {"asset-sha256", "1.0"}, {"flag", "True"}}},
      {R"({"evidence":"  ","publisher":" Example \u3000"})", {{"evidence", ""}, {"publisher", "Example"}}},
      {R"({"list":[1, "a", {"k": null}]})", {{"list", R"([1,"a",{"k":null}])"}}},
      // Only an object under "record" is unwrapped, and only one level.
      {R"({"record":{"Version":"DAXL-1"},"Publisher":"p"})", {{"version", "DAXL-1"}}},
      {R"({"record":"text","Version":"DAXL-1"})", {{"record", "text"}, {"version", "DAXL-1"}}},
      {R"({"Record":{"Version":"DAXL-1"}})", {{"record", R"({"Version":"DAXL-1"})"}}},
      {R"({"record":{"record":{"v":"1"}}})", {{"record", R"({"v":"1"})"}}},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(record_from_json(json), expected) << json;
}

TEST(RecordFromJson, RejectsWhatIsNotAnObject) {
  for (const std::string json : {"[]", R"([{"Version":"DAXL-1"}])", R"("text")", "42", "null"}) {
    try {
      record_from_json(json);
      ADD_FAILURE() << json << " was accepted";
    } catch (const ValueFailure& failure) {
      EXPECT_STREQ(failure.what(), "JSON record must be an object") << json;
    }
  }
}

TEST(LoadRecord, SuffixChoosesTheFormat) {
  const std::string text = "{\"Version\": \"DAXL-1\"}\n";
  const FieldMap as_json = {{"version", "DAXL-1"}};
  for (const std::string name : {"rec.json", "rec.JSON", "rec.Json"})
    EXPECT_EQ(load_record(testing::temp_file(name, text)), as_json) << name;
  for (const std::string name : {".json", "rec.json.", "rec.json.txt"})
    EXPECT_EQ(load_record(testing::temp_file(name, text)), parse_record(text)) << name;
  EXPECT_NE(parse_record(text), as_json);
}

// Records are read into a buffer that each thread reuses: what a longer one
// left there must not reach the next.
TEST(LoadRecord, ARecordReadAfterALongerOneHoldsOnlyItsOwnFields) {
  const std::string short_text = "Version: DAXL-1\nPublisher: P\n";
  for (const std::size_t filler : {std::size_t{200}, THREAD_BUFFER_KEPT_BYTES * 2}) {
    const std::string long_text = short_text + "Evidence: " + std::string(filler, 'e') + "\nNote: n\n";
    EXPECT_EQ(load_record(testing::temp_file("long.txt", long_text)), parse_record(long_text)) << filler;
    EXPECT_EQ(load_record(testing::temp_file("short.txt", short_text)), parse_record(short_text)) << filler;
  }
}

TEST(RecordFormat, ContentWithoutANameIsJsonWhenItOpensAnObject) {
  const std::pair<std::string, RecordFormat> cases[] = {
      {"{}", RecordFormat::Json},
      {" \t\r\n{\"Version\": \"DAXL-1\"}", RecordFormat::Json},
      {"", RecordFormat::Lines},
      {" \n", RecordFormat::Lines},
      {"Version: DAXL-1\n{", RecordFormat::Lines},
      {"[{}]", RecordFormat::Lines},
      {"\xef\xbb\xbf{}", RecordFormat::Json},  // so that the JSON reader refuses the mark
      {"\xef\xbb\xbf \n{}", RecordFormat::Json},
      {"\xef\xbb\xbfVersion: DAXL-1", RecordFormat::Lines},
      {"\xef\xbb\xbf\xef\xbb\xbf{}", RecordFormat::Lines},  // only one mark is skipped
      {"\f{}", RecordFormat::Lines},
      {"\xc2\xa0{}", RecordFormat::Lines},  // nor is a no-break space
  };
  for (const auto& [bytes, format] : cases) EXPECT_EQ(format_of_content(bytes), format) << bytes;
}

TEST(LoadRecord, JsonFileFaults) {
  EXPECT_EQ(failure_of(testing::temp_file("bom.json", "\xef\xbb\xbf{}")),
            "malformed JSON: byte-order mark at the start of the document at line 1 column 1");
  // CR and CR LF reach the reader as LF, so the line count sees them.
  EXPECT_EQ(failure_of(testing::temp_file("cr.json", "{\r\"a\":\r\n1 x}")),
            "malformed JSON: unexpected character 'x' at line 3 column 3");
  EXPECT_EQ(failure_of(testing::temp_file("array.json", "[]")), "JSON record must be an object");
  EXPECT_EQ(failure_of(testing::temp_file("deep.json", std::string(100000, '['))),
            "malformed JSON: nesting deeper than 500 levels at line 1 column 501");
}

}  // namespace
}  // namespace daxl
