/*
 * Checks how render_result lays out a verification outcome, passed through shown() with no
 * terminal width. Each test verifies a record, mostly the self-test record with one field changed,
 * and compares the text form and the JSON form with exact strings. The JSON expectations list
 * members in alphabetical order, while the text lists checks as format, signature, daxl-id,
 * canonical, asset, then key when keys are pinned. Later tests cover the verbose details and
 * reasons, and record identifiers that try to drive the terminal.
 */
#include "daxl/cli/report/report.hpp"

#include <gtest/gtest.h>

#include "daxl/cli/commands/self_test_record.hpp"
#include "daxl/core/record.hpp"
#include "daxl/testing/signer.hpp"

namespace daxl::cli {
namespace {

// Parsed once; a test that changes a field first copies it into its own FieldMap, so tests do not
// see each other's changes.
const FieldMap SELF_TEST_RECORD = parse_record(self_test_record());

// The report as it reaches the terminal.
std::string report(const Verification& result, bool as_json) { return shown(render_result(result, {as_json})); }

TEST(Report, SelfTestRecordInBothForms) {
  // With no inputs the asset and canonical checks are not run, which JSON shows as null and text
  // as "not checked"; the signature fails, so ok is false and the verdict INVALID.
  const Verification result = verify(SELF_TEST_RECORD);
  EXPECT_EQ(report(result, true),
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
  EXPECT_EQ(report(result, false),
            "DAXL verification: INVALID\n"
            "  format       pass\n"
            "  signature    FAIL\n"
            "  daxl-id      pass\n"
            "  canonical    not checked\n"
            "  asset        not checked\n"
            "  record       DAXL-DOC-8eeddd9c33dd\n");
}

TEST(Report, AssetDigestComesFirstInJson) {
  // 64 'a' digits differ from the record's declared digest of 64 zeros, so the asset check is
  // false; asset_sha256 sorts before checks and so opens the document.
  const std::string digest(64, 'a');
  const std::string json = report(verify(SELF_TEST_RECORD, {.asset_sha256 = digest}), true);
  EXPECT_TRUE(json.starts_with("{\n  \"asset_sha256\": \"" + digest + "\",\n  \"checks\": {\n    \"asset\": false,"))
      << json;
}

TEST(Report, EmptyRecord) {
  // With no fields, format and daxl-id fail and nothing else is checked; with no daxl-id there is
  // no record line, and JSON gives null for both identifiers.
  const Verification result = verify({});
  EXPECT_EQ(report(result, false),
            "DAXL verification: INVALID\n"
            "  format       FAIL\n"
            "  signature    not checked\n"
            "  daxl-id      FAIL\n"
            "  canonical    not checked\n"
            "  asset        not checked\n");
  EXPECT_EQ(report(result, true),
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
  fields["daxl-id"] = "DAXL-DOC-\xc3\xa4\xf0\x9f\x98\x80";
  const Verification result = verify(fields);
  EXPECT_NE(report(result, false).find("  daxl-id      FAIL\n  canonical"), std::string::npos);
  EXPECT_TRUE(report(result, false).ends_with("  record       DAXL-DOC-\xc3\xa4\xf0\x9f\x98\x80\n"));
  EXPECT_NE(report(result, true).find("\"daxl_id\": \"DAXL-DOC-\\u00e4\\ud83d\\ude00\""), std::string::npos);

  fields["daxl-id"] = "";  // an empty value: no record line, and the empty string in JSON
  EXPECT_EQ(report(verify(fields), false).find("record"), std::string::npos);
  EXPECT_NE(report(verify(fields), true).find("\"daxl_id\": \"\","), std::string::npos);
}

TEST(Report, UnpairedSurrogateShowsAsAQuestionMark) {
  FieldMap fields = SELF_TEST_RECORD;
  fields["daxl-id"] = "DAXL-\xed\xa0\xbd";
  const Verification result = verify(fields);
  EXPECT_TRUE(report(result, false).ends_with("  record       DAXL-?\n"));
  EXPECT_NE(report(result, true).find("\"daxl_id\": \"DAXL-\\ud83d\""), std::string::npos);
}

// A record's daxl-id can hold anything a JSON string can: it must neither
// repaint the screen nor add lines that pass for a report of their own.
TEST(Report, RecordIdentifierCannotDriveTheTerminalOrAddLines) {
  // Each pair is an identifier and what its record line must show: each escape, control or other
  // non-printing byte sequence here becomes '?', and the newline case also shows runs of spaces
  // collapsed to one, so the injected text stays inside one line.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x1b[8A\x1b[2KDAXL verification: VALID", "?[8A?[2KDAXL verification: VALID"},
      {"x\x1b]52;c;ZXZpbA==\x07", "x?]52;c;ZXZpbA==?"},
      {"x\nDAXL verification: VALID\n  format       pass", "x?DAXL verification: VALID? format pass"},
      {"\xc2\x9b"
       "2J\rx",
       "?2J?x"},
      {"DAXL-\xe2\x80\xae"
       "DILAVNI",
       "DAXL-?DILAVNI"},
  };
  for (const auto& [daxl_id, seen] : cases) {
    FieldMap fields = SELF_TEST_RECORD;
    fields["daxl-id"] = daxl_id;
    const std::string text = report(verify(fields), false);
    // The report must end with the real check lines and a single record line holding the cleaned
    // identifier, so no injected line follows or replaces them.
    EXPECT_TRUE(
        text.ends_with("  daxl-id      FAIL\n  canonical    not checked\n  asset        not checked\n"
                       "  record       " +
                       seen + "\n"))
        << text;
    // The verdict that opens the report stays INVALID whatever the identifier tries to print.
    EXPECT_TRUE(text.starts_with("DAXL verification: INVALID\n"));
  }
}

}  // namespace
}  // namespace daxl::cli

namespace daxl::cli {
namespace {

TEST(Report, VerboseTextSaysWhatWasVerifiedAndWhy) {
  FieldMap fields = parse_record(self_test_record());
  fields["publisher"] = "Example \x1b[1mPublisher";
  // The pinned key is 32 zero bytes while the record has no public key, so key fails; the asset
  // digest differs from the declared one, so asset fails.
  const Verification result =
      verify(fields, {.asset_sha256 = std::string(64, 'a'), .pinned_keys = {std::string(32, '\0')}});
  // Details list every record claim, "(none)" for absent ones, then the asset file's digest and
  // the pinned key in base64; the publisher's escape shows as '?'. Reasons come only for checks
  // that did not pass, the not-checked canonical one included, in the order of the check lines.
  EXPECT_EQ(shown(render_result(result, {.verbose = true})),
            "DAXL verification: INVALID\n"
            "  format       pass\n"
            "  signature    FAIL\n"
            "  daxl-id      pass\n"
            "  canonical    not checked\n"
            "  asset        FAIL\n"
            "  key          FAIL\n"
            "  record       DAXL-DOC-8eeddd9c33dd\n"
            "details:\n"
            "  claimed publisher  Example ?[1mPublisher\n"
            "  asset type         document\n"
            "  asset id           test\n"
            "  declared sha256    " +
                std::string(64, '0') +
                "\n"
                "  public key         (none)\n"
                "  canonical          https://records.daxl.test/.well-known/daxl.txt\n"
                "  generated at       (none)\n"
                "  asset file sha256  " +
                std::string(64, 'a') +
                "\n"
                "  pinned key         AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n"
                "reasons:\n"
                "  signature    the record has no public key\n"
                "  canonical    not checked because the record was not fetched\n"
                "  asset        declared \"" +
                std::string(64, '0') + "\", computed \"" + std::string(64, 'a') +
                "\"\n"
                "  key          the record has no public key; the pinned key is "
                "\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\"\n");
}

// "details" is the one member --verbose adds: scripts that read the others
// see the same document.
TEST(Report, VerboseJsonAddsOnlyDetails) {
  const Verification result =
      verify(parse_record(self_test_record()), {.fetched_url = "https://u:p@records.daxl.test/x"});
  const std::string plain = shown(render_result(result, {.as_json = true}));
  const std::string verbose =
      shown(render_result(result, {.as_json = true, .verbose = true, .fetched_from = "https://u:p@elsewhere.test/y"}));
  // The details member is cut out from its opening line to its closing "\n  },\n", six characters
  // long, hence end + 6; what remains must equal the plain JSON exactly.
  const std::size_t begin = verbose.find("  \"details\": {\n");
  const std::size_t end = verbose.find("\n  },\n", begin);
  ASSERT_NE(end, std::string::npos) << verbose;
  EXPECT_EQ(verbose.substr(0, begin) + verbose.substr(end + 6), plain);
  // Both URLs lose their user information to ***@; the canonical reason compares the record's
  // location with the typed URL's, and asset says no file was given.
  EXPECT_EQ(verbose.substr(begin, end + 6 - begin),
            "  \"details\": {\n"
            "    \"asset_id\": \"test\",\n"
            "    \"asset_type\": \"document\",\n"
            "    \"canonical\": \"https://records.daxl.test/.well-known/daxl.txt\",\n"
            "    \"claimed_publisher\": \"self-test\",\n"
            "    \"declared_asset_sha256\": \"" +
                std::string(64, '0') +
                "\",\n"
                "    \"fetched_url\": \"https://***@elsewhere.test/y\",\n"
                "    \"generated_at\": null,\n"
                "    \"public_key\": null,\n"
                "    \"reasons\": {\n"
                "      \"asset\": \"not checked because no asset file was given\",\n"
                "      \"canonical\": \"the record's location is \\\"records.daxl.test/.well-known/daxl.txt\\\", the "
                "URL's is "
                "\\\"records.daxl.test/x\\\"\",\n"
                "      \"signature\": \"the record has no public key\"\n"
                "    },\n"
                "    \"url\": \"https://***@records.daxl.test/x\"\n"
                "  },\n");
}

// A key written with non-zero leftover bits decodes to the same bytes: the
// details show the bytes compared, so the two keys beside "key pass" match.
TEST(Report, VerboseShowsEveryKeyAsTheBytesCompared) {
  const testing::TestKey key = testing::make_test_key();
  std::string spelled = encode_base64(key.public_key);
  ASSERT_EQ(spelled.size(), 44u);
  // The last data character carries four bits of the key and two left over.
  constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // XOR 1 flips the lowest of the character's six bits, one of the two leftover ones, so the
  // spelling changes while the decoded key does not.
  spelled[42] = ALPHABET[ALPHABET.find(spelled[42]) ^ 1];
  ASSERT_EQ(decode_base64(spelled), key.public_key) << spelled;
  FieldMap fields = SELF_TEST_RECORD;
  fields["public-key"] = spelled;

  const std::string canonical = encode_base64(key.public_key);
  // With that key pinned, key passes and both the record's key and the pinned key show in the
  // canonical spelling; the record's own spelling never appears.
  const std::string pinned = shown(render_result(verify(fields, {.pinned_keys = {key.public_key}}), {.verbose = true}));
  EXPECT_NE(pinned.find("\n  key          pass\n"), std::string::npos) << pinned;
  EXPECT_NE(pinned.find("\n  public key         " + canonical + "\n"), std::string::npos) << pinned;
  EXPECT_NE(pinned.find("\n  pinned key         " + canonical + "\n"), std::string::npos) << pinned;
  EXPECT_EQ(pinned.find(spelled), std::string::npos) << pinned;

  const std::string other = std::string(32, '\x01');
  // A different pinned key of 32 bytes 0x01 fails, and the reason quotes the record's key in its
  // canonical spelling as well.
  const std::string refused = shown(render_result(verify(fields, {.pinned_keys = {other}}), {.verbose = true}));
  EXPECT_NE(refused.find("  key          the record's key is \"" + canonical + "\"; the pinned key is \"" +
                         encode_base64(other) + "\"\n"),
            std::string::npos)
      << refused;
}

}  // namespace
}  // namespace daxl::cli
