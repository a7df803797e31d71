/*
 * Tests a form of render_result that takes a bool for JSON and returns the finished string, with
 * verify taking its inputs by position. The self-test record is written out here, and a lone
 * surrogate in the identifier makes the text form throw.
 */
#include "daxl/cli/report.hpp"

#include <gtest/gtest.h>

#include "daxl/core/failure.hpp"
#include "daxl/core/record.hpp"

namespace daxl::cli {
namespace {

// A declared digest of 64 zeros, and a Signature field that the expected results show failing, so
// the verdict is INVALID while format and daxl-id pass.
const FieldMap SELF_TEST_RECORD = parse_record(
    "Version: DAXL-1\nCanonical: https://records.daxl.test/.well-known/daxl.txt\nPublisher: self-test\n"
    "Asset-Type: document\nAsset-ID: test\nAsset-SHA256: " + std::string(64, '0') +
    "\nDAXL-ID: DAXL-DOC-8eeddd9c33dd\nEvidence: offline\nSignature: invalid\n");

TEST(Report, SelfTestRecordInBothForms) {
  const Verification result = verify(SELF_TEST_RECORD);
  EXPECT_EQ(render_result(result, true),
            "{\n"
            "  \"checks\": {\n"
            "    \"asset\": null,\n"
            "    \"canonical\": null,\n"
            "    \"daxl-id\": true,\n"
            "    \"format\": true,\n"
            "    \"signature\": false\n"
            "  },\n"
            "  \"daxl_id\": \"DAXL-DOC-8eeddd9c33dd\",\n"
            "  \"derived_daxl_id\": \"DAXL-DOC-8eeddd9c33dd\",\n"
            "  \"ok\": false\n"
            "}\n");
  EXPECT_EQ(render_result(result, false),
            "DAXL verification: INVALID\n"
            "  format       pass\n"
            "  signature    FAIL\n"
            "  daxl-id      pass\n"
            "  canonical    not checked\n"
            "  asset        not checked\n"
            "  record       DAXL-DOC-8eeddd9c33dd\n");
}

TEST(Report, AssetDigestComesFirstInJson) {
  const std::string digest(64, 'a');
  // The third argument is the asset file's digest, as asset_sha256 in the output shows; 64 'a'
  // digits differ from the declared zeros, so asset is false.
  const std::string json = render_result(verify(SELF_TEST_RECORD, std::nullopt, digest), true);
  EXPECT_TRUE(json.starts_with("{\n  \"asset_sha256\": \"" + digest + "\",\n  \"checks\": {\n    \"asset\": false,")) << json;
}

TEST(Report, EmptyRecord) {
  // With no fields, format and daxl-id fail, the other checks are not run, and there is no record
  // line.
  const Verification result = verify({});
  EXPECT_EQ(render_result(result, false),
            "DAXL verification: INVALID\n"
            "  format       FAIL\n"
            "  signature    not checked\n"
            "  daxl-id      FAIL\n"
            "  canonical    not checked\n"
            "  asset        not checked\n");
  EXPECT_EQ(render_result(result, true),
            "{\n"
            "  \"checks\": {\n"
            "    \"asset\": null,\n"
            "    \"canonical\": null,\n"
            "    \"daxl-id\": false,\n"
            "    \"format\": false,\n"
            "    \"signature\": null\n"
            "  },\n"
            "  \"daxl_id\": null,\n"
            "  \"derived_daxl_id\": null,\n"
            "  \"ok\": false\n"
            "}\n");
}

TEST(Report, RecordIdentifierAsWrittenInTheRecord) {
  FieldMap fields = SELF_TEST_RECORD;
  // The changed identifier fails the daxl-id check yet is shown as written; JSON escapes its
  // non-ASCII characters.
  fields["daxl-id"] = "DAXL-DOC-\xc3\xa4\xf0\x9f\x98\x80";
  const Verification result = verify(fields);
  EXPECT_NE(render_result(result, false).find("  daxl-id      FAIL\n  canonical"), std::string::npos);
  EXPECT_TRUE(render_result(result, false).ends_with("  record       DAXL-DOC-\xc3\xa4\xf0\x9f\x98\x80\n"));
  EXPECT_NE(render_result(result, true).find("\"daxl_id\": \"DAXL-DOC-\\u00e4\\ud83d\\ude00\""), std::string::npos);

  fields["daxl-id"] = "";  // an empty value: no record line, and the empty string in JSON
  EXPECT_EQ(render_result(verify(fields), false).find("record"), std::string::npos);
  EXPECT_NE(render_result(verify(fields), true).find("\"daxl_id\": \"\","), std::string::npos);
}

TEST(Report, UnpairedSurrogateFailsTheTextFormOnly) {
  FieldMap fields = SELF_TEST_RECORD;
  fields["daxl-id"] = "DAXL-\xed\xa0\xbd";
  const Verification result = verify(fields);
  // The text form refuses the lone surrogate with ValueFailure, while JSON still writes it as an
  // escape.
  EXPECT_THROW(render_result(result, false), ValueFailure);
  EXPECT_NE(render_result(result, true).find("\"daxl_id\": \"DAXL-\\ud83d\""), std::string::npos);
}

}  // namespace
}  // namespace daxl::cli
