#include "daxl/core/verify.hpp"

#include <gtest/gtest.h>

#include "daxl/core/digest.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/testing/signer.hpp"

namespace daxl {
namespace {

using testing::make_test_key;
using testing::sign_record;

const std::string ASSET = "asset bytes";

FieldMap complete_record() {
  const std::string digest = sha256(ASSET);
  return {
      {"version", "DAXL-1"},
      {"canonical", "https://records.example/.well-known/daxl.txt"},
      {"publisher", "Example Publisher"},
      {"asset-type", "model"},
      {"asset-id", "example-model"},
      {"asset-sha256", digest},
      {"daxl-id", derive_daxl_id("model", "example-model", digest).value()},
      {"evidence", "offline"},
  };
}

std::vector<std::pair<std::string, Check>> results(const Verification& v) {
  std::vector<std::pair<std::string, Check>> out;
  for (const NamedCheck& check : v.checks) out.emplace_back(check.name, check.result);
  return out;
}

using Results = std::vector<std::pair<std::string, Check>>;

class Verify : public ::testing::Test {
 protected:
  const testing::TestKey key = make_test_key();
  const FieldMap record = sign_record(complete_record(), key);

  // The record with one field changed and signed again.
  FieldMap resigned(const std::string& name, const std::string& value) const {
    FieldMap fields = complete_record();
    fields[name] = value;
    return sign_record(fields, key);
  }
};

TEST_F(Verify, EmptyRecord) {
  const Verification v = verify({});
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(results(v), (Results{{"format", false}, {"signature", std::nullopt}, {"daxl-id", false},
                                 {"canonical", std::nullopt}, {"asset", std::nullopt}}));
  EXPECT_FALSE(v.derived_daxl_id);
  EXPECT_FALSE(v.asset_sha256);
}

TEST_F(Verify, CompleteSignedRecordIsValid) {
  const Verification v = verify(record);
  EXPECT_TRUE(v.ok);
  EXPECT_EQ(results(v), (Results{{"format", true}, {"signature", true}, {"daxl-id", true},
                                 {"canonical", std::nullopt}, {"asset", std::nullopt}}));
  EXPECT_EQ(v.derived_daxl_id, record.at("daxl-id"));
  EXPECT_EQ(v.fields, record);
}

TEST_F(Verify, EachFaultFailsItsOwnCheck) {
  FieldMap no_key = record;
  no_key.erase("public-key");
  const Verification without_key = verify(no_key);
  EXPECT_TRUE(without_key.checks[0].result.value());
  EXPECT_EQ(without_key.checks[1].result, Check(false));
  EXPECT_FALSE(without_key.ok);

  const Verification other_version = verify(resigned("version", "DAXL-2"));
  EXPECT_EQ(other_version.checks[0].result, Check(false));
  EXPECT_EQ(other_version.checks[1].result, std::nullopt);
  EXPECT_FALSE(other_version.ok);

  const Verification unknown_type = verify(resigned("asset-type", "report"));
  EXPECT_FALSE(unknown_type.derived_daxl_id);
  EXPECT_EQ(unknown_type.checks[2].result, Check(false));
  EXPECT_FALSE(unknown_type.ok);

  // The identifier must match character for character.
  std::string lower_id = record.at("daxl-id");
  for (char& c : lower_id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(verify(resigned("daxl-id", lower_id)).checks[2].result, Check(false));

  // Without an asset identifier verify derives nothing.
  const Verification no_asset_id = verify(resigned("asset-id", ""));
  EXPECT_FALSE(no_asset_id.derived_daxl_id);
  EXPECT_FALSE(no_asset_id.ok);
}

TEST_F(Verify, AssetDigestIsComparedEvenForNoBytes) {
  const Verification matching = verify(record, std::nullopt, sha256(ASSET));
  EXPECT_TRUE(matching.ok);
  EXPECT_EQ(matching.checks[4].result, Check(true));
  EXPECT_EQ(matching.asset_sha256, sha256(ASSET));

  const Verification empty_asset = verify(record, std::nullopt, sha256(""));
  EXPECT_EQ(empty_asset.checks[4].result, Check(false));
  EXPECT_FALSE(empty_asset.ok);

  // An upper-case declared digest matches its asset.
  std::string upper = sha256(ASSET);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  FieldMap upper_record = complete_record();
  upper_record["asset-sha256"] = upper;
  upper_record["daxl-id"] = derive_daxl_id("model", "example-model", upper).value();
  const Verification upper_case = verify(sign_record(upper_record, key), std::nullopt, sha256(ASSET));
  EXPECT_TRUE(upper_case.ok);
}

TEST_F(Verify, CanonicalLocationAgainstTheFetchUrl) {
  const std::pair<std::string, Check> cases[] = {
      {"https://records.example/.well-known/daxl.txt", true},
      {"http://WWW.Records.Example/.well-known/daxl.txt/", true},
      {"records.example/.well-known/daxl.txt", true},
      {"https://records.example/.well-known/DAXL.txt", false},
      {"https://records.example:8443/.well-known/daxl.txt", false},
      {"https://other.example/.well-known/daxl.txt", false},
      {"", std::nullopt},
  };
  for (const auto& [url, expected] : cases) {
    const Verification v = verify(record, url);
    EXPECT_EQ(v.checks[3].result, expected) << url;
    EXPECT_EQ(v.ok, expected != false) << url;
  }
}

TEST_F(Verify, RecordCanonicalIsNormalisedFirst) {
  // Both locations have a bad port; the failure names the record's.
  try {
    verify(resigned("canonical", "https://records.example:70000/"), "https://x.example:80000/");
    FAIL() << "no failure";
  } catch (const ValueFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find("70000"), std::string::npos) << failure.what();
  }
  EXPECT_NO_THROW(verify(resigned("canonical", "https://records.example:70000/")));  // no fetch URL
}

TEST_F(Verify, PinnedKeyAddsASixthCheck) {
  const testing::TestKey other = make_test_key();
  const Verification pinned = verify(record, std::nullopt, std::nullopt, key.public_key);
  EXPECT_TRUE(pinned.ok);
  ASSERT_EQ(pinned.checks.size(), 6U);
  EXPECT_EQ(pinned.checks[5].name, "key");
  EXPECT_EQ(pinned.checks[5].result, Check(true));

  const Verification other_key = verify(record, std::nullopt, std::nullopt, other.public_key);
  EXPECT_EQ(other_key.checks[1].result, Check(true));  // the signature itself is good
  EXPECT_EQ(other_key.checks[5].result, Check(false));
  EXPECT_FALSE(other_key.ok);

  FieldMap no_key = record;
  no_key["version"] = "old";
  no_key.erase("public-key");
  EXPECT_EQ(verify(no_key, std::nullopt, std::nullopt, key.public_key).checks[5].result, Check(false));
  FieldMap bad_key = record;
  bad_key["public-key"] += "\n";
  EXPECT_EQ(verify(bad_key, std::nullopt, std::nullopt, key.public_key).checks[5].result, Check(false));

  EXPECT_EQ(verify(record).checks.size(), 5U);
}

}  // namespace
}  // namespace daxl
