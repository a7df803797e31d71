/*
 * Tests verify against a complete record signed with a fresh test key, changing one field or one
 * input at a time. Each check is true, false, or absent when it was not run. The tests pin down
 * the order and number of checks, the reason text each one gives, how locations are normalised,
 * how raw pinned keys are matched, and that a key of small order is rejected. Across the cases, ok
 * is false exactly when some check is false; an absent check leaves it true.
 */
#include "daxl/core/verify.hpp"

#include <gtest/gtest.h>

#include "daxl/core/base64.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/testing/signer.hpp"

namespace daxl {
namespace {

using testing::make_test_key;
using testing::sign_record;

// complete_record declares the digest of these bytes, so hashing them satisfies the asset check,
// while the digest of no bytes is used to show a mismatch.
const std::string ASSET = "asset bytes";

// The record has no public-key or signature field; sign_record adds both. That is why erasing
// public-key from a signed record is possible further down.
FieldMap complete_record() {
  const std::string digest = sha256(ASSET);
  // daxl-id is derived from the same type, id and digest the record declares, so the daxl-id check
  // passes on the unchanged record.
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

// The outcome's check of that name; a missing one ends the test.
const NamedCheck& check(const Verification& v, std::string_view name) {
  const NamedCheck* found = find_check(v, name);
  // Throwing rather than returning nullptr lets gtest report the missing name as a test failure
  // instead of the test dereferencing null.
  if (!found) throw std::logic_error("no check named " + std::string(name));
  return *found;
}

// Flattening to name/result pairs compares the count, order and every result in one assertion.
std::vector<std::pair<std::string, Check>> results(const Verification& v) {
  std::vector<std::pair<std::string, Check>> out;
  for (const NamedCheck& check : v.checks) out.emplace_back(check.name, check.result);
  return out;
}

using Results = std::vector<std::pair<std::string, Check>>;

class Verify : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every test signs with its own key.
  const testing::TestKey key = make_test_key();
  const FieldMap record = sign_record(complete_record(), key);

  // The record with one field changed and signed again.
  FieldMap resigned(const std::string& name, const std::string& value) const {
    // Starting from the unsigned record and signing after the change keeps the signature valid, so
    // only the check that owns the changed field can fail.
    FieldMap fields = complete_record();
    fields[name] = value;
    return sign_record(fields, key);
  }
};

TEST_F(Verify, EmptyRecord) {
  const Verification v = verify({});
  EXPECT_FALSE(v.ok);
  // With no version the signature is not checked at all, and canonical and asset have no inputs;
  // only format and daxl-id can be false.
  EXPECT_EQ(results(v), (Results{{"format", false},
                                 {"signature", std::nullopt},
                                 {"daxl-id", false},
                                 {"canonical", std::nullopt},
                                 {"asset", std::nullopt}}));
  EXPECT_FALSE(v.derived_daxl_id);
  EXPECT_FALSE(v.inputs.asset_sha256);
}

TEST_F(Verify, CompleteSignedRecordIsValid) {
  const Verification v = verify(record);
  EXPECT_TRUE(v.ok);
  EXPECT_EQ(results(v), (Results{{"format", true},
                                 {"signature", true},
                                 {"daxl-id", true},
                                 {"canonical", std::nullopt},
                                 {"asset", std::nullopt}}));
  EXPECT_EQ(v.derived_daxl_id, record.at("daxl-id"));
  EXPECT_EQ(v.fields, record);
}

TEST_F(Verify, EachFaultFailsItsOwnCheck) {
  FieldMap no_key = record;
  // Dropping public-key leaves format true, because format requires the signature field but not
  // the key; only the signature check fails.
  no_key.erase("public-key");
  const Verification without_key = verify(no_key);
  EXPECT_TRUE(check(without_key, "format").result.value());
  EXPECT_EQ(check(without_key, "signature").result, Check(false));
  EXPECT_FALSE(without_key.ok);

  // A version other than DAXL-1 makes the signature absent (not checked) rather than false.
  const Verification other_version = verify(resigned("version", "DAXL-2"));
  EXPECT_EQ(check(other_version, "format").result, Check(false));
  EXPECT_EQ(check(other_version, "signature").result, std::nullopt);
  EXPECT_FALSE(other_version.ok);

  // An unknown asset type yields no derived identifier, and the daxl-id check is false.
  const Verification unknown_type = verify(resigned("asset-type", "report"));
  EXPECT_FALSE(unknown_type.derived_daxl_id);
  EXPECT_EQ(check(unknown_type, "daxl-id").result, Check(false));
  EXPECT_FALSE(unknown_type.ok);

  // The identifier must match character for character.
  std::string lower_id = record.at("daxl-id");
  for (char& c : lower_id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(check(verify(resigned("daxl-id", lower_id)), "daxl-id").result, Check(false));

  // Without an asset identifier verify derives nothing.
  const Verification no_asset_id = verify(resigned("asset-id", ""));
  EXPECT_FALSE(no_asset_id.derived_daxl_id);
  EXPECT_FALSE(no_asset_id.ok);
}

TEST_F(Verify, AssetDigestIsComparedEvenForNoBytes) {
  // An asset digest that matches turns the asset check from absent to true. The outcome keeps the
  // caller's inputs.
  const Verification matching = verify(record, {.asset_sha256 = sha256(ASSET)});
  EXPECT_TRUE(matching.ok);
  EXPECT_EQ(check(matching, "asset").result, Check(true));
  EXPECT_EQ(matching.inputs.asset_sha256, sha256(ASSET));

  // The digest of zero bytes is still compared; it does not count as "no asset given".
  const Verification empty_asset = verify(record, {.asset_sha256 = sha256("")});
  EXPECT_EQ(check(empty_asset, "asset").result, Check(false));
  EXPECT_FALSE(empty_asset.ok);

  // An upper-case declared digest matches its asset.
  std::string upper = sha256(ASSET);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  FieldMap upper_record = complete_record();
  upper_record["asset-sha256"] = upper;
  // The identifier is re-derived from the upper-case digest so that daxl-id still passes. The
  // asset check then has to accept the lower-case form from sha256 regardless of case.
  upper_record["daxl-id"] = derive_daxl_id("model", "example-model", upper).value();
  const Verification upper_case = verify(sign_record(upper_record, key), {.asset_sha256 = sha256(ASSET)});
  EXPECT_TRUE(upper_case.ok);
}

TEST_F(Verify, CanonicalLocationAgainstTheFetchUrl) {
  // Scheme, host case, a missing scheme and a trailing slash make no difference. Path case, an
  // explicit port and another host do. An empty URL leaves the check absent.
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
    const Verification v = verify(record, {.fetched_url = url});
    EXPECT_EQ(check(v, "canonical").result, expected) << url;
    // Both true and absent leave ok true; only false makes it false.
    EXPECT_EQ(v.ok, expected != false) << url;
  }
}

TEST_F(Verify, RecordCanonicalIsNormalisedFirst) {
  // Both locations have a bad port; the failure names the record's.
  try {
    // Both ports exceed 65535. The message names 70000, which shows that the record's location is
    // normalised before the fetch URL.
    verify(resigned("canonical", "https://records.example:70000/"), {.fetched_url = "https://x.example:80000/"});
    FAIL() << "no failure";
  } catch (const ValueFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find("70000"), std::string::npos) << failure.what();
  }
  // Without a fetch URL the record's location is never normalised, so the bad port goes unnoticed.
  EXPECT_NO_THROW(verify(resigned("canonical", "https://records.example:70000/")));  // no fetch URL
}

TEST_F(Verify, PinnedKeyAddsASixthCheck) {
  const testing::TestKey other = make_test_key();
  // Pinned keys are raw bytes, while the record carries its key in base64; the match decodes the
  // record's key first.
  const Verification pinned = verify(record, {.pinned_keys = {key.public_key}});
  EXPECT_TRUE(pinned.ok);
  ASSERT_EQ(pinned.checks.size(), 6U);
  EXPECT_EQ(pinned.checks.back().name, "key");
  EXPECT_EQ(check(pinned, "key").result, Check(true));
  EXPECT_EQ(pinned.inputs.pinned_keys, std::vector{key.public_key});

  const Verification other_key = verify(record, {.pinned_keys = {other.public_key}});
  EXPECT_EQ(check(other_key, "signature").result, Check(true));  // the signature itself is good
  EXPECT_EQ(check(other_key, "key").result, Check(false));
  EXPECT_FALSE(other_key.ok);

  FieldMap no_key = record;
  // With version "old" the signature is not checked. The key check still runs on its own and fails
  // for the missing key.
  no_key["version"] = "old";
  no_key.erase("public-key");
  EXPECT_EQ(check(verify(no_key, {.pinned_keys = {key.public_key}}), "key").result, Check(false));
  FieldMap bad_key = record;
  // A trailing newline stops the record's key from decoding, which fails the key check even though
  // the bytes are otherwise the same.
  bad_key["public-key"] += "\n";
  EXPECT_EQ(check(verify(bad_key, {.pinned_keys = {key.public_key}}), "key").result, Check(false));

  EXPECT_EQ(verify(record).checks.size(), 5U);
  EXPECT_EQ(find_check(verify(record), "key"), nullptr);
}

TEST_F(Verify, EachCheckSaysWhyItFailedOrWasNotChecked) {
  const Verification empty = verify({});
  // Missing fields are listed in a fixed order. signature is listed and public-key is not.
  EXPECT_EQ(check(empty, "format").reason.text(),
            "missing or empty: version, canonical, publisher, asset-type, asset-id, asset-sha256, daxl-id, "
            "evidence, signature");
  EXPECT_EQ(check(empty, "signature").reason.text(), "not checked because the version is not \"DAXL-1\"");
  EXPECT_EQ(check(empty, "daxl-id").reason.text(),
            "the asset fields are missing or empty: asset-type, asset-id, asset-sha256");
  EXPECT_EQ(check(empty, "canonical").reason.text(), "not checked because the record was not fetched");
  EXPECT_EQ(check(empty, "asset").reason.text(), "not checked because no asset file was given");

  FieldMap old_version = resigned("version", "DAXL-2");
  // Two format faults are joined with "; ", the version fault first.
  old_version["evidence"] = "";
  EXPECT_EQ(check(verify(old_version), "format").reason.text(),
            "the version is \"DAXL-2\", not \"DAXL-1\"; missing or empty: evidence");

  const std::string digest = record.at("asset-sha256");
  const std::string id = record.at("daxl-id");
  std::string lower_id = id;
  for (char& c : lower_id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const struct {
    FieldMap fields;
    std::string name;
    std::string reason;
  } cases[] = {
      {resigned("asset-type", "report"), "daxl-id", "the asset type \"report\" is unknown"},
      {resigned("asset-id", ""), "daxl-id", "the asset fields are missing or empty: asset-id"},
      {resigned("daxl-id", lower_id), "daxl-id", "declared \"" + lower_id + "\", derived \"" + id + "\""},
  };
  for (const auto& [fields, name, reason] : cases) EXPECT_EQ(check(verify(fields), name).reason.text(), reason) << name;

  // The reason shows both normalised forms. The scheme and trailing slash are dropped and the host
  // is lower-cased, but the port is kept.
  const Verification fetched = verify(record, {.fetched_url = "https://Other.example:8443/x/"});
  EXPECT_EQ(check(fetched, "canonical").reason.text(),
            "the record's location is \"records.example/.well-known/daxl.txt\", the URL's is \"other.example:8443/x\"");
  const Verification hashed = verify(record, {.asset_sha256 = sha256("")});
  EXPECT_EQ(check(hashed, "asset").reason.text(), "declared \"" + digest + "\", computed \"" + sha256("") + "\"");

  const testing::TestKey other = make_test_key();
  const std::string record_key = record.at("public-key");
  // The reason shows the pinned key in base64, so it can be compared by eye with the record's key.
  const std::string pinned = testing::encode_base64(other.public_key);
  EXPECT_EQ(check(verify(record, {.pinned_keys = {other.public_key}}), "key").reason.text(),
            "the record's key is \"" + record_key + "\"; the pinned key is \"" + pinned + "\"");
  FieldMap no_key = record;
  no_key.erase("public-key");
  EXPECT_EQ(check(verify(no_key, {.pinned_keys = {other.public_key}}), "key").reason.text(),
            "the record has no public key; the pinned key is \"" + pinned + "\"");

  // A check that passes has nothing to explain.
  const Verification valid = verify(
      record, {.fetched_url = record.at("canonical"), .asset_sha256 = sha256(ASSET), .pinned_keys = {key.public_key}});
  ASSERT_TRUE(valid.ok);
  for (const NamedCheck& passed : valid.checks) EXPECT_EQ(passed.reason.text(), "") << passed.name;
}

// A JSON escape can leave an unpaired surrogate in the asset fields; the
// identifier then cannot be derived, and only the daxl-id check says so.
TEST_F(Verify, AssetFieldsThatCannotBeEncodedFailTheIdentifierCheck) {
  for (const std::string name : {"asset-id", "asset-sha256"}) {
    FieldMap fields = record;  // cannot be signed: the signed message cannot be built
    fields[name] = "x\xed\xa0\x80";
    const Verification v = verify(fields);
    EXPECT_FALSE(v.derived_daxl_id) << name;
    EXPECT_EQ(check(v, "daxl-id").result, Check(false)) << name;
    EXPECT_EQ(check(v, "daxl-id").reason.text(),
              "the asset fields hold an unpaired surrogate and cannot be encoded as UTF-8")
        << name;
    // format stays true because both fields are present and non-empty; only identifier derivation
    // fails.
    EXPECT_EQ(check(v, "format").result, Check(true)) << name;
    EXPECT_FALSE(v.ok) << name;
  }
}

// The identity as key and R with S = 0 satisfies the verification equation
// for every message.
TEST_F(Verify, TheIdentityKeyForgeryIsInvalidForAnyRecord) {
  // raw_identity is the decoded form of this key. Pinning it makes the key check pass, so the
  // signature check alone must reject the record.
  const std::string identity_key = "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  const std::string identity_signature =
      "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==";
  const std::string raw_identity = decode_base64(identity_key).value();
  // The three records cover one that was never signed, one signed over other fields, and one
  // holding only a version. The signature check runs on all three because each carries version
  // DAXL-1.
  for (FieldMap fields : {complete_record(), resigned("publisher", "Someone Else"), FieldMap{{"version", "DAXL-1"}}}) {
    fields["public-key"] = identity_key;
    fields["signature"] = identity_signature;
    // Each record is tried both with no pins and with the identity key pinned.
    for (const std::vector<std::string>& pinned : {std::vector<std::string>{}, std::vector{raw_identity}}) {
      const Verification v = verify(fields, {.pinned_keys = pinned});
      EXPECT_EQ(check(v, "signature").result, Check(false));
      EXPECT_EQ(check(v, "signature").reason.text(), "the public key is a point of small order");
      EXPECT_FALSE(v.ok);
    }
  }
}

}  // namespace
}  // namespace daxl
