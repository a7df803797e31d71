// Runs the real binary: exit statuses, standard output and standard error.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "daxl/core/base64.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/text.hpp"
#include "daxl/testing/run.hpp"

namespace daxl::cli {
namespace {

using testing::read_text;
using testing::run_daxl;
using testing::source_path;
using testing::temp_file;

// Sixty-four hexadecimal digits, a well-formed SHA-256 digest used as a fixed input.
const std::string ZEROS(64, '0');

TEST(Main, SampleRecordsGiveTheirExactReports) {
  // Each sample pairs with its expected verify status; beside each record lie golden files
  // .verify.out, .verify-json.out and .fields.out holding the exact expected outputs.
  const std::pair<const char*, int> samples[] = {{"valid.txt", 0}, {"valid.json", 0}, {"wrong-key.txt", 1}};
  for (const auto& [name, status] : samples) {
    const std::string record = source_path("testdata/samples/") + name;
    const auto text = run_daxl({"verify", record});
    EXPECT_EQ(text.status, status) << name;
    EXPECT_EQ(text.out, read_text(record + ".verify.out")) << name;
    const auto json = run_daxl({"verify", "--json", record});
    EXPECT_EQ(json.status, status);
    EXPECT_EQ(json.out, read_text(record + ".verify-json.out")) << name;
    const auto inspect = run_daxl({"inspect", record});
    // inspect exits 0 for every sample, including wrong-key.txt, which verify fails with 1.
    EXPECT_EQ(inspect.status, 0);
    EXPECT_EQ(inspect.out, read_text(record + ".fields.out")) << name;
  }
}

TEST(Main, IdCommand) {
  const auto document = run_daxl({"id", "--type", "document", "--asset-id", "test", "--sha256", ZEROS});
  EXPECT_EQ(document.out, "DAXL-DOC-8eeddd9c33dd\n");
  EXPECT_EQ(document.status, 0);

  // The same digest in upper and lower case, with types "Model" and "model", must give one
  // identifier, so both the type and the hex digits are taken without regard to case.
  const std::string hex = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
  const auto upper = run_daxl({"id", "--type", "Model", "--asset-id", "x", "--sha256", hex});
  std::string lower_hex = hex;
  for (char& c : lower_hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto lower = run_daxl({"id", "--type", "model", "--asset-id", "x", "--sha256", lower_hex});
  EXPECT_TRUE(upper.out.starts_with("DAXL-MODEL-"));
  EXPECT_EQ(upper.out, lower.out);

  // An unknown type is a usage failure: status 2, the message on stderr and nothing on stdout.
  const auto unsupported = run_daxl({"id", "--type", "Report", "--asset-id", "x", "--sha256", ZEROS});
  EXPECT_EQ(unsupported.status, 2);
  EXPECT_EQ(unsupported.err, "unsupported asset type: Report\n");
  EXPECT_EQ(unsupported.out, "");

  const auto not_utf8 = run_daxl({"id", "--type", "model", "--asset-id", "\xff", "--sha256", ZEROS});
  EXPECT_EQ(not_utf8.status, 2);
  EXPECT_TRUE(not_utf8.err.starts_with("daxl: --asset-id: invalid UTF-8")) << not_utf8.err;
}

TEST(Main, FailuresAreReportedOnStandardErrorWithStatusTwo) {
  // temp_file creates the directory holding placeholder; appending ".absent" gives a path in it
  // that does not exist, and the directory itself is the input inspect cannot read.
  const std::string missing = temp_file("dir/placeholder", "") + ".absent";
  const std::string directory = std::filesystem::path(missing).parent_path().string();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"verify", missing}, "daxl: cannot read '" + missing + "': No such file or directory\n"},
      {{"inspect", directory}, "daxl: cannot read '" + directory + "': Is a directory\n"},
      {{"verify", temp_file("bad.txt", "Version: \xc3\x28\n")}, "invalid UTF-8 at byte 9"},
  };
  // Each failure to read or decode a record gives status 2, an empty stdout and the expected
  // message somewhere in stderr.
  for (const auto& [args, message] : cases) {
    const auto result = run_daxl(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  }
}

TEST(Main, UsageErrorPrintsNothingOnStandardOutput) {
  const auto result = run_daxl({});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("usage: daxl"));
}

TEST(Main, SelfTestPasses) {
  const auto result = run_daxl({"self-test"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "DAXL self-test: PASS\n"
            "  parser       pass\n"
            "  DAXL-ID      pass\n"
            "  bad signature rejected\n");
}

TEST(Main, InspectShowsLegacyNamesUnderCurrentOnes) {
  // Field names are lowercase and legacy (type, sha256, pubkey, timestamp); inspect lists them
  // under asset-type, asset-sha256, public-key and generated-at, and the expected output has them
  // in alphabetical order.
  const std::string record =
      temp_file("legacy.txt", "type: document\nAsset-ID: test\nsha256:\npubkey: k\ntimestamp: t\n");
  const auto result = run_daxl({"inspect", record});
  EXPECT_EQ(result.status, 0);
  // The empty digest still gives an identifier when inspecting; the empty field is not signed.
  EXPECT_EQ(result.out,
            "{\n"
            "  \"derived_daxl_id\": \"" +
                derive_daxl_id("document", "test", "").value() +
                "\",\n"
                "  \"fields\": {\n"
                "    \"asset-id\": \"test\",\n"
                "    \"asset-sha256\": \"\",\n"
                "    \"asset-type\": \"document\",\n"
                "    \"generated-at\": \"t\",\n"
                "    \"public-key\": \"k\"\n"
                "  },\n"
                "  \"signing_input_sha256\": \"" +
                sha256("asset-id: test\nasset-type: document\ngenerated-at: t\npublic-key: k\n") +
                "\"\n"
                "}\n");
}

TEST(Main, InspectOfOnlyCommentsAndOfANonAsciiName) {
  const auto comments = run_daxl({"inspect", temp_file("comments.txt", "# nothing\n")});
  // A record of only comments has no fields, so derived_daxl_id is null and fields is an empty
  // object.
  EXPECT_EQ(comments.out,
            "{\n"
            "  \"derived_daxl_id\": null,\n"
            "  \"fields\": {},\n"
            "  \"signing_input_sha256\": \"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"\n"
            "}\n");
  // A field name with non-ASCII bytes makes inspect fail with status 2 and a "daxl: " message
  // instead of listing it.
  const auto non_ascii = run_daxl({"inspect", temp_file("accent.txt", "Version: DAXL-1\n\xc3\xa9t\xc3\xa9: x\n")});
  EXPECT_EQ(non_ascii.status, 2);
  EXPECT_EQ(non_ascii.out, "");
  EXPECT_TRUE(non_ascii.err.starts_with("daxl: "));
}

}  // namespace
}  // namespace daxl::cli

namespace daxl::cli {
namespace {

TEST(Main, StandardInputAsRecordOrAsset) {
  // The record declares only the asset digest, computed here from the same bytes that are later
  // fed in.
  const std::string record = "Version: DAXL-1\nAsset-SHA256: " + sha256("asset bytes") + "\n";
  const auto asset_from_stdin =
      run_daxl({"verify", "--json", temp_file("stdin-rec.txt", record), "--asset", "-"}, "asset bytes");
  EXPECT_NE(asset_from_stdin.out.find("\"asset\": true"), std::string::npos) << asset_from_stdin.out;
  EXPECT_EQ(asset_from_stdin.status, 1);  // the record is incomplete, but its asset matches

  // The reverse: "-" as the record path reads the record from standard input while the asset comes
  // from a file.
  const auto record_from_stdin =
      run_daxl({"verify", "--json", "-", "--asset", temp_file("asset.bin", "asset bytes")}, record);
  EXPECT_NE(record_from_stdin.out.find("\"asset\": true"), std::string::npos) << record_from_stdin.out;

  // JSON on standard input is read as JSON, as from a file named .json.
  const std::string json_sample = source_path("testdata/samples/valid.json");
  const auto json_from_stdin = run_daxl({"verify", "-"}, read_text(json_sample));
  EXPECT_EQ(json_from_stdin.status, 0) << json_from_stdin.err;
  EXPECT_EQ(json_from_stdin.out, read_text(json_sample + ".verify.out"));
  // Leading CR, LF and space before the JSON still let it be read as JSON, giving the same fields
  // as the file.
  EXPECT_EQ(run_daxl({"inspect", "-"}, "\r\n " + read_text(json_sample)).out, read_text(json_sample + ".fields.out"));
  // Status 1 rather than 2: the bracketed text still loads and is verified, it just fails.
  EXPECT_EQ(run_daxl({"verify", "-"}, "[" + read_text(json_sample) + "]").status, 1);  // line format: no fields

  // Record and asset cannot both come from standard input; this is a usage error that names the
  // verify command.
  const auto both = run_daxl({"verify", "-", "--asset=-"}, record);
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.out, "");
  EXPECT_TRUE(both.err.starts_with("usage: daxl verify")) << both.err;
}

}  // namespace
}  // namespace daxl::cli

namespace daxl::cli {
namespace {

// Both are 44-character Base64 strings with one '=' of padding, the length for 32 bytes;
// SAMPLE_KEY is the key the valid.txt sample passes with when pinned.
const std::string SAMPLE_KEY = "rsvlaui22i4edWNj9nV1srsiFs/iB3URiHe+bLLByNM=";
const std::string OTHER_KEY = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

TEST(Main, PinnedKeyOnTheCommandLineOrInAFile) {
  const std::string record = source_path("testdata/samples/valid.txt");
  // Blank lines, CRLF endings and spaces around the key are all ignored.
  const std::string key_file = temp_file("publisher.key", "\r\n  \n " + SAMPLE_KEY + " \r\n");
  // Comment lines, indented ones too, and a commented-out second key are skipped, leaving only
  // SAMPLE_KEY.
  const std::string commented = temp_file(
      "commented.key", "# Example Publisher, 2026\n\n  # rotated yearly\n" + SAMPLE_KEY + "\n# " + OTHER_KEY + "\n");

  std::string expected = read_text(record + ".verify.out");
  // A pinned key adds a "key pass" line just before the "  record" line of the unpinned report.
  expected.insert(expected.find("  record"), "  key          pass\n");
  // One --key option takes either a literal Base64 key or a path to a file holding keys.
  for (const std::string& key : {SAMPLE_KEY, key_file, commented}) {
    const auto pinned = run_daxl({"verify", record, "--key", key});
    EXPECT_EQ(pinned.status, 0) << key;
    EXPECT_EQ(pinned.out, expected);
  }

  // A publisher rotating its key lists both; -v says which one matched. The
  // PEM form is the SubjectPublicKeyInfo that `openssl pkey -pubout` writes.
  const std::string spki =
      std::string("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12) + decode_base64(SAMPLE_KEY).value();
  // OTHER_KEY comes first and SAMPLE_KEY second, in PEM form as the 12 header bytes plus its 32
  // key bytes, so -v reports the match as key 2 of 2.
  const std::string rotated = temp_file("rotated.key", OTHER_KEY + "\n-----BEGIN PUBLIC KEY-----\n" +
                                                           encode_base64(spki) + "\n-----END PUBLIC KEY-----\n");
  const auto both = run_daxl({"verify", record, "--key", rotated, "-v"});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_NE(both.out.find("\n  pinned key         " + SAMPLE_KEY + " (key 2 of 2)\n"), std::string::npos) << both.out;

  // "--k=" is a prefix of --key; with another key the signature still passes but the key check
  // fails, so the status is 1.
  const auto other = run_daxl({"verify", "--json", record, "--k=" + OTHER_KEY});
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.out.find("\"key\": false,\n    \"signature\": true"), std::string::npos) << other.out;

  // A record without a public key fails the pinned-key check with status 1 instead of a usage
  // error.
  const auto no_public_key = run_daxl({"verify", temp_file("nokey.txt", "Version: DAXL-1\n"), "--key", SAMPLE_KEY});
  EXPECT_EQ(no_public_key.status, 1);
  EXPECT_NE(no_public_key.out.find("  key          FAIL\n"), std::string::npos);
}

TEST(Main, UnusablePinnedKeyPrintsNothing) {
  const std::string record = source_path("testdata/samples/valid.txt");
  const std::string directory = std::filesystem::path(temp_file("keys/x", "")).parent_path().string();
  // Each unusable --key value is a usage error with empty stdout; for a plain value the message
  // reports both readings, as Base64 and as a file name.
  const std::pair<std::string, std::string> cases[] = {
      {"not-a-key",
       "daxl: --key: 'not-a-key' is not the Base64 of a 32-byte public key, and cannot read 'not-a-key': No such file "
       "or directory\n"},
      // Base64 without its padding is not the key
      {SAMPLE_KEY.substr(0, 43), "is not the Base64 of a 32-byte public key, and cannot read"},
      {temp_file("short.key", "AAAA\n"), "short.key' line 1 is neither the Base64 of a 32-byte public key"},
      {temp_file("empty.key", "\n\n"), "empty.key' holds no key\n"},
      {temp_file("comments.key", "# only\n  #" + SAMPLE_KEY + "\n"), "comments.key' holds no key\n"},
      {directory, "Is a directory"},
  };
  for (const auto& [key, message] : cases) {
    const auto result = run_daxl({"verify", record, "--key", key});
    EXPECT_EQ(result.status, 2) << key;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("daxl: ")) << result.err;
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  }
  // The key is resolved before the record is loaded.
  const auto both_bad = run_daxl({"verify", "/nonexistent/record.txt", "--key", "not-a-key"});
  EXPECT_NE(both_bad.err.find("--key"), std::string::npos) << both_bad.err;
}

TEST(Main, ExistingPrefixesStayUnambiguous) {
  const std::string record = source_path("testdata/samples/valid.txt");
  // "--as" and "--j" must still resolve to --asset and --json; output opening with asset_sha256
  // shows --j became --json, and the asset "x" does not match, so the status is 1.
  const auto result = run_daxl({"verify", record, "--as", temp_file("a.bin", "x"), "--j"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.out.starts_with("{\n  \"asset_sha256\"")) << result.out << result.err;
}

// A trust file says which keys each publisher may sign with: the sample's
// publisher with its key passes; another key, or a malformed file, does not.
TEST(Main, TrustFileDecidesTheKeyCheck) {
  const std::string record = source_path("testdata/samples/valid.txt");
  const std::string trusted =
      temp_file("trust/trusted.txt", "# publishers\npublisher: Example Publisher\nkey: " + SAMPLE_KEY +
                                         "\ncanonical: https://records.example/\n");
  const auto valid = run_daxl({"verify", record, "--trust", trusted, "-v"});
  EXPECT_EQ(valid.status, 0) << valid.err;
  EXPECT_NE(valid.out.find("\n  key          pass\n"), std::string::npos) << valid.out;
  EXPECT_NE(valid.out.find("\n  trusted by         '" + trusted + "' line 2\n"), std::string::npos) << valid.out;
  EXPECT_EQ(valid.err, "") << "a trusted key is a pinned one";

  // The right publisher with another key: status 1, and stderr names the file and line of the
  // entry that refused it.
  const std::string other = temp_file("trust/other.txt", "publisher: Example Publisher\nkey: " + OTHER_KEY + "\n");
  const auto refused = run_daxl({"verify", record, "--trust", other});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("daxl: key FAIL: the record's key \"" + SAMPLE_KEY +
                             "\" is not among the keys trusted for \"Example Publisher\" ('" + other + "' line 1)\n"),
            std::string::npos)
      << refused.err;

  const std::string broken = temp_file(
      "trust/broken.txt", "publisher: Example Publisher\nkey: " + SAMPLE_KEY + "\nrevokd: " + OTHER_KEY + "\n");
  const auto unusable = run_daxl({"verify", record, "--trust", broken});
  EXPECT_EQ(unusable.status, 2);
  EXPECT_EQ(unusable.out, "");
  EXPECT_EQ(unusable.err, "daxl: trust file '" + broken + "' line 3 has an unknown name \"revokd\"\n");

  const auto both = run_daxl({"verify", record, "--trust", trusted, "--key", SAMPLE_KEY});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("argument --key: not allowed with argument --trust"), std::string::npos) << both.err;
}

// A trust file of many entries, larger than a huge page, is read once from a
// regular file, a process substitution or a FIFO that one writer fills once,
// by verify and verify-batch alike, and its bound still holds for a pipe.
TEST(Main, LargeTrustFileFromAFileAPipeOrAFifo) {
  const std::string record = source_path("testdata/samples/valid.txt");
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "publisher: Publisher " + std::to_string(i) + "\nkey: " + OTHER_KEY + "\n\n";
  text += "publisher: Example Publisher\nkey: " + SAMPLE_KEY + "\n";
  ASSERT_GT(text.size(), std::size_t{2} << 20);
  const std::string file = temp_file("trust-large/trust.txt", text);
  // The regular file temp_file made is removed so mkfifo can create the FIFO at that path.
  const std::string fifo = temp_file("trust-large/trust.fifo", "");
  std::filesystem::remove(fifo);
  const std::string list = temp_file("trust-large/list.txt", record + "\n");
  // The same file passed three ways: by path, by bash process substitution, and through a FIFO
  // that a background cat fills once, bounded by timeout 20 like daxl itself.
  const std::pair<std::string, std::string> readable[] = {
      {"", "'" + file + "'"},
      {"", "<(cat '" + file + "')"},
      {"mkfifo '" + fifo + "'\n(timeout 20 sh -c 'cat \"$0\" > \"$1\"' '" + file + "' '" + fifo +
           "' >/dev/null 2>&1 &)\n",
       "'" + fifo + "'"},
  };
  for (const auto& [setup, trust] : readable) {
    const auto result = testing::run_shell(setup + "timeout 20 \"$DAXL\" verify -v '" + record + "' --trust " + trust);
    EXPECT_EQ(result.status, 0) << trust << ": " << result.err;
    EXPECT_NE(result.out.find("' line 120001\n"), std::string::npos) << trust << ": " << result.out;
  }
  const auto batch = run_daxl({"verify-batch", "--trust", file, list});
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_TRUE(batch.out.starts_with("VALID  ")) << batch.out;

  // 16 << 20 is 16777216 bytes; inputs one byte longer, as a resized regular file and as a pipe
  // from /dev/zero, must be refused with status 2.
  const std::string over_bound = "is larger than 16 MiB (16777216 bytes), the most a trust file may have\n";
  const std::string huge = temp_file("trust-large/huge.txt", "");
  std::filesystem::resize_file(huge, (16 << 20) + 1);
  for (const std::string& trust : {"'" + huge + "'", "<(head -c " + std::to_string((16 << 20) + 1) + " /dev/zero)"}) {
    const auto result = testing::run_shell("\"$DAXL\" verify '" + record + "' --trust " + trust);
    EXPECT_EQ(result.status, 2) << trust;
    EXPECT_TRUE(result.err.ends_with(over_bound)) << trust << ": " << result.err;
  }
}

}  // namespace
}  // namespace daxl::cli

namespace daxl::cli {
namespace {

// A digest known from elsewhere stands in for the asset file: compared
// without reading any file, and named as given wherever it shows.
TEST(Main, KnownDigestInsteadOfTheAsset) {
  const std::string record = source_path("testdata/samples/valid.txt");
  std::string declared;
  const std::string text = read_text(record);
  // Takes the declared digest from the record's "Asset-SHA256: " line; 14 is the length of that
  // prefix.
  for (const std::string_view line : split_lines(text))
    if (line.starts_with("Asset-SHA256: ")) declared = line.substr(14);
  ASSERT_EQ(declared.size(), 64u);
  std::string upper = declared;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // The given digest passes against the declared one in lower case or in upper case.
  for (const std::string& given : {declared, upper}) {
    const auto same = run_daxl({"verify", record, "--sha256", given});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_NE(same.out.find("  asset        pass\n"), std::string::npos) << same.out;
  }
  const auto json = run_daxl({"verify", record, "--sha256", upper, "--json"});
  // Given in upper case, the digest shows in lower case in the JSON, and no asset_sha256 key
  // appears.
  EXPECT_NE(json.out.find("\"asset_sha256_given\": \"" + declared + "\""), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find("\"asset_sha256\":"), std::string::npos) << json.out;
  const auto verbose = run_daxl({"verify", record, "--sha256", declared, "-v"});
  EXPECT_NE(verbose.out.find("  given sha256       " + declared + "\n"), std::string::npos) << verbose.out;

  const auto other = run_daxl({"verify", record, "--sha256", ZEROS});
  EXPECT_EQ(other.status, 1);
  // On a mismatch the status is 1 and stderr quotes both the declared and the given digest.
  EXPECT_NE(other.err.find("daxl: asset FAIL: declared \"" + declared + "\", given \"" + ZEROS + "\"\n"),
            std::string::npos)
      << other.err;

  // A "sha256:" prefix and 63 digits are each refused, and --sha256 cannot be combined with
  // --asset.
  const std::pair<std::vector<std::string>, std::string> usage_errors[] = {
      {{"--sha256", "sha256:" + ZEROS}, "argument --sha256: expected 64 hexadecimal digits (a SHA-256), not 'sha256:"},
      {{"--sha256", ZEROS.substr(1)}, "argument --sha256: expected 64 hexadecimal digits (a SHA-256), not '"},
      {{"--sha256", ZEROS, "--asset", record}, "argument --asset: not allowed with argument --sha256"},
  };
  // Each set of options is appended after "verify <record>" and must fail as a usage error with
  // empty stdout.
  for (const auto& [options, message] : usage_errors) {
    std::vector<std::string> args = {"verify", record};
    args.insert(args.end(), options.begin(), options.end());
    const auto refused = run_daxl(args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(message), std::string::npos) << refused.err;
  }
}

}  // namespace
}  // namespace daxl::cli
