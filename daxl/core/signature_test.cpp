/*
 * Checks check_signature and verify_signature on records signed with a test key, then
 * ed25519_refusal against public vector files. The VerifySignature fixture signs one complete
 * record per test, and `with` copies it with a single field set, so each case differs from a
 * correctly signed record in one place only. The record tests cover which fields are signed, the
 * version gate, decoding and sizes, reason texts, small-order points, fields that could be re-read
 * as others, the domain tag and an unreduced S. The vector tests pin every accept or refuse
 * decision of the Ed25519 rule to the files' expected results.
 */
#include "daxl/core/signature.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "daxl/core/digest.hpp"
#include "daxl/core/json_reader.hpp"
#include "daxl/core/json_string.hpp"
#include "daxl/core/record_file.hpp"
#include "daxl/core/signing.hpp"
#include "daxl/testing/curve.hpp"
#include "daxl/testing/run.hpp"
#include "daxl/testing/signer.hpp"

namespace daxl {
namespace {

using testing::encode_base64;
using testing::make_test_key;
using testing::sign;
using testing::sign_record;

// All fields but version, public-key and signature; an empty `version` leaves the version field
// out entirely instead of setting it to the empty text.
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

// Goes through load_record, so the ".txt" samples are read in line format.
FieldMap load_sample(const std::string& name) { return load_record(testing::source_path("testdata/samples/" + name)); }

// gtest builds a fresh fixture for each test, so each test gets a new key and a record signed with
// it.
class VerifySignature : public ::testing::Test {
 protected:
  const testing::TestKey key = make_test_key();
  const FieldMap record = sign_record(unsigned_record(), key);

  // Works on a copy: `record` stays intact, so the cases of one test do not affect each other.
  FieldMap with(const std::string& name, const std::string& value) const {
    FieldMap fields = record;
    fields[name] = value;
    return fields;
  }
};

TEST_F(VerifySignature, AcceptsARecordSignedWithItsKey) { EXPECT_EQ(verify_signature(record), Check(true)); }

TEST_F(VerifySignature, ChangingAddingOrRemovingASignedFieldFails) {
  for (const auto& [name, value] : record) {
    // Public-key is included: changing the key also leaves a signature that no longer verifies.
    if (name == "signature" || name == "version") continue;  // version decides whether to check at all
    EXPECT_EQ(verify_signature(with(name, value + "x")), Check(false)) << "changed " << name;
    std::string first_altered = value;
    // The same length with a Base64 letter swapped, so a public key still decodes to 32 bytes and
    // the refusal comes from verification, not decoding.
    first_altered[0] = first_altered[0] == 'Q' ? 'R' : 'Q';  // keeps Base64 decodable
    EXPECT_EQ(verify_signature(with(name, first_altered)), Check(false)) << "changed " << name;
    FieldMap removed = record;
    removed.erase(name);
    EXPECT_EQ(verify_signature(removed), Check(false)) << "removed " << name;
  }
  // Adding a field with any of these names breaks the signature, so these names are signed, the
  // empty name among them.
  for (const std::string name : {"note", "_note", "a", ""})
    EXPECT_EQ(verify_signature(with(name, "added")), Check(false)) << "added " << name;
}

TEST_F(VerifySignature, FieldsThatAreNotSignedMayComeAndGo) {
  // These pass: blank or empty values, and names beginning with two underscores whatever their
  // value; "__é" passes although a signed non-ASCII name such as "namé" makes the message
  // unbuildable.
  const std::pair<std::string, std::string> additions[] = {
      {"generated-at-note", ""},  {"comment", " \t"}, {"__local", "anything"},
      {"__\xc3\xa9", "anything"}, {"\xc3\xa9", ""},
  };
  for (const auto& [name, value] : additions) EXPECT_EQ(verify_signature(with(name, value)), Check(true)) << name;
}

TEST_F(VerifySignature, NotCheckedUnlessTheVersionIsExactlyDaxl1) {
  // Each record is perfectly signed over its own version, or over no version.
  for (const std::string_view version : {"", "daxl-1", "Daxl-1", "DAXL-2", "DAXL-10", "DAXL-"})
    EXPECT_EQ(verify_signature(sign_record(unsigned_record(version), key)), std::nullopt) << version;
  // Changing the version of a signed record also gives "not checked", not false.
  EXPECT_EQ(verify_signature(with("version", "daxl-1")), std::nullopt);
}

TEST_F(VerifySignature, UnusableKeyOrSignatureFails) {
  const std::string public_key = record.at("public-key");
  const std::string signature = record.at("signature");
  const std::string raw_key = key.public_key;
  // Signed over signing_message, the same bytes check_signature verifies against, so the truncated
  // and extended cases below differ from a valid signature only in size.
  const std::string raw_signature = sign(key, signing_message(record));
  // Base64 with an inserted line break, or truncated to 43 or 86 characters, is not strict Base64;
  // the last two cases are well-formed but come from another key.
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

TEST_F(VerifySignature, ReasonsSayWhatWasWrong) {
  const std::string raw_key = key.public_key;
  const std::string raw_signature = sign(key, signing_message(record));
  FieldMap no_key = record;
  no_key.erase("public-key");
  FieldMap no_signature = record;
  no_signature.erase("signature");
  struct Expected {
    Check result;
    std::string reason;
  };
  // The order of the cases follows the order of the checks: version, then key, then signature,
  // then the message, then verification.
  const std::pair<FieldMap, Expected> cases[] = {
      {record, {true, ""}},
      {with("version", "daxl-1"), {std::nullopt, "not checked because the version is not \"DAXL-1\""}},
      {no_key, {false, "the record has no public key"}},
      {no_signature, {false, "the record has no signature"}},
      {with("public-key", "-" + record.at("public-key").substr(1)), {false, "the public key is not strict Base64"}},
      {with("public-key", encode_base64(raw_key.substr(0, 31))), {false, "the public key is 31 bytes, not 32"}},
      {with("signature", "invalid"), {false, "the signature is not strict Base64"}},
      {with("signature", encode_base64(raw_signature + '\0')), {false, "the signature is 65 bytes, not 64"}},
      {with("nam\xc3\xa9", "x"), {false, "the signed message cannot be built: field name is not ASCII: nam\xc3\xa9"}},
      {with("note", "a\xed\xa0\x80"),
       {false,
        "the signed message cannot be built: the value of field note holds an unpaired surrogate and "
        "cannot be encoded as UTF-8"}},
      {with("evidence", "changed"), {false, "the signature does not verify for the public key"}},
  };
  // verify_signature must give the same result that check_signature reports.
  for (const auto& [fields, expected] : cases) {
    const NamedCheck got = check_signature(fields);
    EXPECT_EQ(got.name, "signature");
    EXPECT_EQ(got.result, expected.result) << expected.reason;
    EXPECT_EQ(got.reason.text(), expected.reason);
    EXPECT_EQ(verify_signature(fields), expected.result) << expected.reason;
  }
}

// Every encoding of the eight points of small order, derived by curve
// arithmetic, is refused as the key and as R, whatever the rest says.
TEST_F(VerifySignature, PointsOfSmallOrderAreRefusedAsKeyAndAsR) {
  const std::string valid = sign(key, signing_message(record));
  std::set<std::string> encodings;
  for (const testing::CurvePoint& point : testing::small_order_points())
    for (const std::string& encoding : testing::encodings_of_y(point)) encodings.insert(encoding);
  // The set merges duplicate encodings; the test expects exactly 14 distinct ones.
  ASSERT_EQ(encodings.size(), 14U);
  for (const std::string& encoding : encodings) {
    const NamedCheck as_key = check_signature(with("public-key", encode_base64(encoding)));
    EXPECT_EQ(as_key.result, Check(false)) << encode_base64(encoding);
    EXPECT_EQ(as_key.reason.text(), "the public key is a point of small order");
    // R replaced by the small-order encoding, S kept from a real signature, so only R is at fault.
    const NamedCheck as_r = check_signature(with("signature", encode_base64(encoding + valid.substr(32))));
    EXPECT_EQ(as_r.result, Check(false)) << encode_base64(encoding);
    EXPECT_EQ(as_r.reason.text(), "the signature's R is a point of small order");
  }
  // A fresh key pair signs and verifies as ever.
  const testing::TestKey fresh = make_test_key();
  EXPECT_EQ(verify_signature(sign_record(unsigned_record(), fresh)), Check(true));
}

// Signed lines are written without escaping, so a line break in a value or
// ": " in a name can stand for other fields with the same signed bytes.
TEST_F(VerifySignature, FieldsThatCouldBeReadAsOtherFieldsFail) {
  // Signed with ": " inside a value, which is allowed; the forgeries below rebuild these bytes
  // from other fields.
  const FieldMap honest = sign_record(
      [] {
        FieldMap fields = unsigned_record();
        fields["expires"] = "2025-01-01";
        fields["publisher"] = "example: Publisher";
        return fields;
      }(),
      key);
  ASSERT_EQ(verify_signature(honest), Check(true));

  FieldMap folded = honest;  // Expires folded into the evidence
  folded.erase("expires");
  folded["evidence"] = "offline\nexpires: 2025-01-01";
  FieldMap split_name = honest;  // the publisher's value begun in its name
  split_name.erase("publisher");
  split_name["publisher: example"] = "Publisher";
  for (const FieldMap& forged : {folded, split_name}) {
    // Same signed bytes, so the signature verifies cryptographically: the refusal must come from
    // the ambiguity check, which check_signature runs before building the message.
    ASSERT_EQ(signing_input(forged), signing_input(honest));
    EXPECT_EQ(verify_signature(forged), Check(false));
  }
  EXPECT_EQ(check_signature(folded).reason.text(),
            "the value of the signed field \"evidence\" contains a line break, so the signed lines could be read "
            "as other fields");
  EXPECT_EQ(check_signature(split_name).reason.text(),
            "the signed field name \"publisher: example\" contains \": \", so the signed lines could be read as "
            "other fields");
  EXPECT_EQ(check_signature(with("a\nb", "c")).reason.text(),
            "the signed field name \"a\nb\" contains a line break, so the signed lines could be read as other "
            "fields");

  // The folded record of the report, as a JSON file would carry it.
  std::string json = "{";
  for (const auto& [name, value] : folded) json += json_string(name) + ": " + json_string(value) + ",";
  // Turns the trailing comma into the closing brace.
  json.back() = '}';
  EXPECT_EQ(verify_signature(record_from_json(json)), Check(false));

  // A colon without a space in a name, and anything in a field that is not signed, are harmless.
  const FieldMap harmless[] = {
      sign_record(
          [this] {
            FieldMap f = unsigned_record();
            f["dc:creator"] = "Alice";
            return f;
          }(),
          key),
      with("__note", "line one\nline two"),
      with("__a: b", "c"),
      with("a\nb: c", ""),
      with("comment", " \n "),
  };
  for (const FieldMap& fields : harmless) EXPECT_EQ(verify_signature(fields), Check(true));
}

TEST_F(VerifySignature, TheSignatureMustCoverTheDomainTag) {
  // A signature over signing_input alone fails, so signing_message must add more than
  // signing_input, the tag this test's name refers to.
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
  // Adds GROUP_ORDER to S (bytes 32 to 63) as little-endian numbers, byte by byte with carry.
  const std::string valid = sign(key, signing_message(record));
  std::string unreduced = valid;
  unsigned carry = 0;
  for (std::size_t i = 0; i < GROUP_ORDER.size(); ++i) {
    // At most 255 + 255 + 1 = 511, so the carry is always 0 or 1.
    const unsigned sum = static_cast<unsigned char>(unreduced[32 + i]) + GROUP_ORDER[i] + carry;
    unreduced[32 + i] = static_cast<char>(sum & 0xFF);
    carry = sum >> 8;
  }
  ASSERT_EQ(carry, 0u);  // S < L < 2^253, so S + L still fits in 32 bytes
  // R is unchanged: only S differs from the valid signature.
  ASSERT_EQ(unreduced.substr(0, 32), valid.substr(0, 32));

  EXPECT_EQ(verify_signature(with("signature", encode_base64(valid))), Check(true));
  EXPECT_EQ(verify_signature(with("signature", encode_base64(unreduced))), Check(false));
}

// Both make write_signing_message throw a ValueFailure; check_signature catches it and returns
// false.
TEST_F(VerifySignature, UnbuildableMessageFailsInsteadOfThrowing) {
  EXPECT_EQ(verify_signature(with("nam\xc3\xa9", "x")), Check(false));
  EXPECT_EQ(verify_signature(with("note", "a\xed\xa0\x80")), Check(false));
}

// These samples were signed outside this test's signer, so they pin the signed-message format.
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
    // Guards the test: at least one '+' or '/' must have been replaced.
    ASSERT_NE(url_safe, valid.at(name));
    FieldMap fields = valid;
    fields[name] = url_safe;
    EXPECT_EQ(verify_signature(fields), Check(false)) << name;
  }
}

}  // namespace
}  // namespace daxl

namespace daxl {
namespace {

// Public vectors hold daxl's decision on every edge case of Ed25519: a change
// of library, or of a library's behaviour in an update, that changes any
// decision fails here.
JsonValue vector_file(const std::string& name) {
  // Parsed with the program's own JSON reader, so the reader must accept these files.
  return parse_json(testing::read_text(testing::source_path("testdata/ed25519/" + name)));
}

// First member of that name; a missing member throws, so a malformed vector file fails the test
// instead of being skipped.
const JsonValue& member(const JsonValue& object, std::string_view name) {
  for (const auto& [key, value] : object.members)
    if (key == name) return value;
  throw std::runtime_error("no member " + std::string(name));
}

// Does no validation; `| 0x20` lower-cases a letter, so "0aFf" gives the bytes 0x0a and 0xff. A
// lone final digit is dropped.
std::string bytes_of_hex(std::string_view hex) {
  const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  return bytes;
}

// Each test must be accepted exactly when its result is "valid"; the key is shared by all the
// tests of a group.
TEST(Ed25519Vectors, WycheproofValidAcceptedAndInvalidRefused) {
  const JsonValue file = vector_file("wycheproof-ed25519_test.json");
  std::size_t count = 0;
  for (const JsonValue& group : member(file, "testGroups").items) {
    const std::string key = bytes_of_hex(member(member(group, "publicKey"), "pk").text);
    for (const JsonValue& test : member(group, "tests").items) {
      ++count;
      const bool accepted =
          !ed25519_refusal(key, bytes_of_hex(member(test, "sig").text), bytes_of_hex(member(test, "msg").text));
      EXPECT_EQ(accepted, member(test, "result").text == "valid") << "tcId " << member(test, "tcId").text;
    }
  }
  // The count shows that every test in the file was read.
  EXPECT_EQ(count, 151u);
}

TEST(Ed25519Vectors, CctvAcceptedExactlyWithoutALowOrderFlag) {
  constexpr std::array<std::string_view, 3> REFUSED_FLAGS = {"low_order_A", "low_order_R", "low_order_residue"};
  std::size_t count = 0, refused = 0;
  // The message here is used as the text itself, not decoded from hex as with the key and
  // signature.
  for (const JsonValue& vector : vector_file("cctv-ed25519vectors.json").items) {
    ++count;
    const JsonValue& flags = member(vector, "flags");
    // The one vector whose flags are null is accepted.
    const bool low_order =
        flags.kind == JsonValue::Kind::Array &&
        std::any_of(flags.items.begin(), flags.items.end(), [&](const JsonValue& flag) {
          return std::find(REFUSED_FLAGS.begin(), REFUSED_FLAGS.end(), flag.text) != REFUSED_FLAGS.end();
        });
    refused += low_order;
    const bool accepted = !ed25519_refusal(bytes_of_hex(member(vector, "key").text),
                                           bytes_of_hex(member(vector, "sig").text), member(vector, "msg").text);
    EXPECT_EQ(accepted, !low_order) << "number " << member(vector, "number").text;
  }
  // 914 vectors, of which 43 carry none of the refused flags and must be accepted.
  EXPECT_EQ(count, 914u);
  EXPECT_EQ(count - refused, 43u);
}

}  // namespace
}  // namespace daxl
