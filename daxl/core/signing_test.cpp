#include "daxl/core/signing.hpp"

#include <gtest/gtest.h>

#include "daxl/core/failure.hpp"

namespace daxl {
namespace {

using namespace std::string_literals;

const std::string TAG = "DAXL::record.v1\0"s;

TEST(SigningInput, LeavesOutTheSignatureAndSortsTheRest) {
  const FieldMap fields = {
      {"version", "DAXL-1"}, {"publisher", "self-test"}, {"evidence", "offline"}, {"signature", "invalid"}};
  const std::string input = "evidence: offline\npublisher: self-test\nversion: DAXL-1\n";
  EXPECT_EQ(signing_input(fields), input);
  EXPECT_EQ(signing_message(fields), TAG + input);
}

TEST(SigningInput, NothingToSignGivesTheBareTag) {
  const FieldMap maps[] = {
      {},
      {{"signature", "abc"}},
      {{"__local", "x"}, {"generated-at", ""}, {"note", " \t\xc2\xa0"}},
  };
  for (const FieldMap& fields : maps) {
    EXPECT_EQ(signing_input(fields), "");
    EXPECT_EQ(signing_message(fields), TAG);
  }
}

TEST(SigningInput, SelectsNormalisesAndOrdersFields) {
  const std::pair<FieldMap, std::string> cases[] = {
      // Empty values are left out exactly as if the field were missing.
      {{{"generated-at", ""}, {"publisher", "p"}}, "publisher: p\n"},
      // Names are compared by their bytes; a prefix sorts first.
      {{{"asset-type", "t"}, {"asset-sha256", "s"}, {"asset-id", "i"}},
       "asset-id: i\nasset-sha256: s\nasset-type: t\n"},
      {{{"evidence", "e"}, {"daxl-id", "d"}}, "daxl-id: d\nevidence: e\n"},
      {{{"asset", "x"}, {"asset-id", "y"}}, "asset: x\nasset-id: y\n"},
      {{{"", "orphan"}, {"a", "b"}}, ": orphan\na: b\n"},
      // Sorting follows lower-casing: "Zeta" precedes "alpha" in the map.
      {{{"Zeta", "1"}, {"alpha", "2"}}, "alpha: 2\nzeta: 1\n"},
      // "__" names are private; a single underscore is signed.
      {{{"__local", "x"}, {"__", "y"}, {"_note", "z"}}, "_note: z\n"},
      {{{"Signature", "s"}, {"SIGNATURE", "t"}, {"Publisher", " \tP  Q \xe3\x80\x80"}}, "publisher: P  Q\n"},
      // Every other field is signed, known or not; values keep case, colons and non-ASCII.
      {{{"public-key", "k"}, {"canonical", "https://a.example/x:y"}, {"unknown field", "Caf\xc3\xa9 \xe6\x97\xa5"}},
       "canonical: https://a.example/x:y\npublic-key: k\nunknown field: Caf\xc3\xa9 \xe6\x97\xa5\n"},
      // Names left out are never examined, however unusable.
      {{{"\xc3\xa9", ""}, {"__\xc3\xa9", "x"}, {"signature", "\xed\xa0\x80"}, {"v", "1"}}, "v: 1\n"},
  };
  for (const auto& [fields, input] : cases) EXPECT_EQ(signing_input(fields), input) << input;
}

TEST(SigningInput, AReusedBufferHoldsOnlyTheNewMessage) {
  const FieldMap long_record = {{"evidence", std::string(500, 'e')}, {"publisher", "P"}};
  const FieldMap short_record = {{"version", "DAXL-1"}};
  std::string buffer = "left over";
  write_signing_message(long_record, buffer);
  EXPECT_EQ(buffer, signing_message(long_record));
  write_signing_message(short_record, buffer);
  EXPECT_EQ(buffer, std::string(TAG) + "version: DAXL-1\n");
}

TEST(SigningInput, DependsOnlyOnTheFieldsNotOnHowTheyWereWritten) {
  const FieldMap plain = parse_record("Version: DAXL-1\nType: dataset\nPublisher: P\nTimestamp: now\n");
  const FieldMap shuffled = parse_record(
      "generated-at:now\r\n  PUBLISHER :  P \r\nGenerated-At-Note:\r\nasset-type: dataset\r\nversion: DAXL-1");
  EXPECT_EQ(signing_input(shuffled), signing_input(plain));
  EXPECT_EQ(signing_input(plain), "asset-type: dataset\ngenerated-at: now\npublisher: P\nversion: DAXL-1\n");
}

TEST(SigningInput, FailsOnAnUnusableSignedField) {
  const FieldMap maps[] = {
      {{"\xc3\xa9", "x"}},
      {{"publisher", "p"}, {"nam\xc3\xa9", "x"}, {"version", "DAXL-1"}},
      {{"publisher", "a\xed\xa0\x80"}},  // an unpaired surrogate, possible from JSON escapes
  };
  for (const FieldMap& fields : maps) {
    EXPECT_THROW(signing_input(fields), ValueFailure);
    EXPECT_THROW(signing_message(fields), ValueFailure);
  }
}

}  // namespace
}  // namespace daxl
