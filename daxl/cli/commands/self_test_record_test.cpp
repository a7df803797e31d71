#include "daxl/cli/commands/self_test_record.hpp"

#include <gtest/gtest.h>

#include "daxl/core/record.hpp"
#include "daxl/core/signature.hpp"
#include "daxl/core/verify.hpp"

namespace daxl::cli {
namespace {

// The sample is complete and consistent, so that only its signature can make
// a sound verifier reject it.
TEST(SelfTestRecord, CompleteButWithoutAKey) {
  const FieldMap fields = parse_record(self_test_record());
  for (const std::string_view name : REQUIRED) EXPECT_TRUE(present(fields, name)) << name;
  EXPECT_EQ(fields.at("daxl-id"), "DAXL-DOC-8eeddd9c33dd");
  EXPECT_FALSE(fields.contains("public-key"));
  EXPECT_EQ(verify_signature(fields), Check(false));
  const Verification result = verify(fields);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(find_check(result, "format")->result, Check(true));
  EXPECT_EQ(find_check(result, "daxl-id")->result, Check(true));
}

}  // namespace
}  // namespace daxl::cli
