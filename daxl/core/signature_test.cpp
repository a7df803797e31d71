#include "daxl/core/signature.hpp"

#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include "daxl/core/digest.hpp"
#include "daxl/core/record_file.hpp"
#include "daxl/core/signing.hpp"
#include "daxl/testing/run.hpp"
#include "daxl/testing/signer.hpp"

namespace daxl {
namespace {

using testing::encode_base64;
using testing::make_test_key;
using testing::sign;
using testing::sign_record;

FieldMap unsigned_record(std::string_view version = "DAXL-1") {
  FieldMap fields = {
      {"canonical", "https://records.example/.well-known/daxl.txt"},
      {"publisher", "Example Publisher"},
      {"asset-type", "dataset"},
      {"asset-id", "example-dataset-v1"},
      {"asset-sha256", "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},
      {"daxl-id", "DAXL-DATA-9bb7c10a4153"},
      {"evidence", "offline"},
      {"generated-at", "2024-05-01T12:00:00Z"},
  };
  if (!version.empty()) fields["version"] = version;
  return fields;
}

FieldMap load_sample(const std::string& name) {
  return load_record(testing::source_path("testdata/samples/" + name));
}

class VerifySignature : public ::testing::Test {
 protected:
  const testing::TestKey key = make_test_key();
  const FieldMap record = sign_record(unsigned_record(), key);

  FieldMap with(const std::string& name, const std::string& value) const {
    FieldMap fields = record;
    fields[name] = value;
    return fields;
  }
};

TEST_F(VerifySignature, AcceptsARecordSignedWithItsKey) {
  EXPECT_EQ(verify_signature(record), Check(true));
}

TEST_F(VerifySignature, ChangingAddingOrRemovingASignedFieldFails) {
  for (const auto& [name, value] : record) {
    if (name == "signature" || name == "version") continue;  // version decides whether to check at all
    EXPECT_EQ(verify_signature(with(name, value + "x")), Check(false)) << "changed " << name;
    std::string first_altered = value;
    first_altered[0] = first_altered[0] == 'Q' ? 'R' : 'Q';  // keeps Base64 decodable
    EXPECT_EQ(verify_signature(with(name, first_altered)), Check(false)) << "changed " << name;
    FieldMap removed = record;
    removed.erase(name);
    EXPECT_EQ(verify_signature(removed), Check(false)) << "removed " << name;
  }
  for (const std::string name : {"note", "_note", "a", ""})
    EXPECT_EQ(verify_signature(with(name, "added")), Check(false)) << "added " << name;
}

TEST_F(VerifySignature, FieldsThatAreNotSignedMayComeAndGo) {
  const std::pair<std::string, std::string> additions[] = {
      {"generated-at-note", ""},
      {"comment", " \t"},
      {"__local", "anything"},
      {"__\xc3\xa9", "anything"},
      {"\xc3\xa9", ""},
  };
  for (const auto& [name, value] : additions)
    EXPECT_EQ(verify_signature(with(name, value)), Check(true)) << name;
}

TEST_F(VerifySignature, NotCheckedUnlessTheVersionIsExactlyDaxl1) {
  // Each record is perfectly signed over its own version, or over no version.
  for (const std::string_view version : {"", "daxl-1", "Daxl-1", "DAXL-2", "DAXL-10", "DAXL-"})
    EXPECT_EQ(verify_signature(sign_record(unsigned_record(version), key)), std::nullopt) << version;
  EXPECT_EQ(verify_signature(with("version", "daxl-1")), std::nullopt);
}

TEST_F(VerifySignature, UnusableKeyOrSignatureFails) {
  const std::string public_key = record.at("public-key");
  const std::string signature = record.at("signature");
  const std::string raw_key = key.public_key;
  const std::string raw_signature = sign(key, signing_message(record));
  const std::pair<std::string, std::string> cases[] = {
      {"public-key", ""},
      {"signature", ""},
      {"signature", "invalid"},
      {"public-key", encode_base64(raw_key.substr(0, 31))},
      {"public-key", encode_base64(raw_key + '\0')},
      {"signature", encode_base64(raw_signature.substr(0, 63))},
      {"signature", encode_base64(raw_signature + '\0')},
      {"public-key", public_key.substr(0, 43)},
      {"signature", signature.substr(0, 86)},
      {"signature", signature.substr(0, 40) + "\n" + signature.substr(40)},
      {"signature", signature.substr(0, 40) + "\r\n" + signature.substr(40)},
      {"signature", signature + "\n"},
      {"public-key", public_key.substr(0, 20) + "\n" + public_key.substr(20)},
      {"public-key", encode_base64(make_test_key().public_key)},
      {"signature", encode_base64(sign(make_test_key(), signing_message(record)))},
  };
  for (const auto& [name, value] : cases)
    EXPECT_EQ(verify_signature(with(name, value)), Check(false)) << name << " = " << value;
  for (const std::string name : {"public-key", "signature"}) {
    FieldMap missing = record;
    missing.erase(name);
    EXPECT_EQ(verify_signature(missing), Check(false)) << "missing " << name;
  }
}

TEST_F(VerifySignature, TheSignatureMustCoverTheDomainTag) {
  const FieldMap untagged = with("signature", encode_base64(sign(key, signing_input(record))));
  EXPECT_EQ(verify_signature(untagged), Check(false));
}

// S + L denotes the same scalar as S modulo the group order L, so a verifier
// that reduced S would accept it; pure Ed25519 demands S < L.
TEST_F(VerifySignature, RejectsAnUnreducedSHalf) {
  // L = 2^252 + 27742317777372353535851937790883648493, little-endian.
  static constexpr std::array<unsigned char, 32> GROUP_ORDER = {
      0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
  const std::string valid = sign(key, signing_message(record));
  std::string unreduced = valid;
  unsigned carry = 0;
  for (std::size_t i = 0; i < GROUP_ORDER.size(); ++i) {
    const unsigned sum = static_cast<unsigned char>(unreduced[32 + i]) + GROUP_ORDER[i] + carry;
    unreduced[32 + i] = static_cast<char>(sum & 0xFF);
    carry = sum >> 8;
  }
  ASSERT_EQ(carry, 0u);  // S < L < 2^253, so S + L still fits in 32 bytes
  ASSERT_EQ(unreduced.substr(0, 32), valid.substr(0, 32));

  EXPECT_EQ(verify_signature(with("signature", encode_base64(valid))), Check(true));
  EXPECT_EQ(verify_signature(with("signature", encode_base64(unreduced))), Check(false));
}

TEST_F(VerifySignature, UnbuildableMessageFailsInsteadOfThrowing) {
  EXPECT_EQ(verify_signature(with("nam\xc3\xa9", "x")), Check(false));
  EXPECT_EQ(verify_signature(with("note", "a\xed\xa0\x80")), Check(false));
}

TEST(VerifySignatureSamples, SelfTestRecordWithoutKeyFails) {
  const std::string digest(64, '0');
  const FieldMap fields = parse_record(
      "Version: DAXL-1\n"
      "Canonical: https://self-test.example/.well-known/daxl.txt\n"
      "Publisher: self-test\n"
      "Asset-Type: document\n"
      "Asset-ID: test\n"
      "Asset-SHA256: " + digest + "\n"
      "DAXL-ID: " + derive_daxl_id("document", "test", digest).value_or("") + "\n"
      "Evidence: offline\n"
      "Signature: invalid\n");
  EXPECT_EQ(verify_signature(fields), Check(false));
}

TEST(VerifySignatureSamples, RecordsSignedElsewhere) {
  EXPECT_EQ(verify_signature(load_sample("valid.txt")), Check(true));
  EXPECT_EQ(verify_signature(load_sample("wrong-key.txt")), Check(false));
}

TEST(VerifySignatureSamples, UrlSafeAlphabetFails) {
  const FieldMap valid = load_sample("valid.txt");
  for (const std::string name : {"public-key", "signature"}) {
    std::string url_safe = valid.at(name);
    std::replace(url_safe.begin(), url_safe.end(), '+', '-');
    std::replace(url_safe.begin(), url_safe.end(), '/', '_');
    ASSERT_NE(url_safe, valid.at(name));
    FieldMap fields = valid;
    fields[name] = url_safe;
    EXPECT_EQ(verify_signature(fields), Check(false)) << name;
  }
}

}  // namespace
}  // namespace daxl
