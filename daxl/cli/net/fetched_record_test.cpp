#include "daxl/cli/net/fetched_record.hpp"

#include <gtest/gtest.h>

#include "daxl/core/failure.hpp"

namespace daxl::cli {
namespace {

FieldMap fields_of(const std::string& body) { return decode_fetched_record({body, "https://records.example/r"}); }

std::string failure_of(const std::string& body) {
  try {
    fields_of(body);
  } catch (const ValueFailure& failure) {
    return failure.what();
  }
  return "accepted";
}

// A record's encoding is told by its first character, as on standard input,
// whatever its address or content type says.
TEST(FetchedRecord, JsonOrLinesByTheFirstCharacter) {
  const FieldMap expected = {{"version", "DAXL-1"}, {"publisher", "P"}};
  for (const std::string body : {
           "{\"Version\": \"DAXL-1\", \"publisher\": \"P\"}",
           " \r\n\t{\"version\": \"DAXL-1\", \"Publisher\": \"P\"}\n",
           "{\"record\": {\"version\": \"DAXL-1\", \"publisher\": \"P\"}}",
           "Version: DAXL-1\nPublisher: P\n",
       })
    EXPECT_EQ(fields_of(body), expected) << body;
  // What opens like JSON fails as a JSON record file would, where it was
  // read as lines before; markup that holds no field is a web page.
  EXPECT_EQ(failure_of("{Version: DAXL-1\n"), "malformed JSON: unexpected character 'V' at line 1 column 2");
  EXPECT_EQ(failure_of("<html><body>404</body></html>"),
            "https://records.example/r returned an HTML page, not a record");
}

}  // namespace
}  // namespace daxl::cli
