// What a verdict says beyond its report, through the real binary: the note on
// a VALID verdict without a pinned key, the reasons of an INVALID one, quiet
// runs, and the hints for inputs given in the wrong place.
#include <gtest/gtest.h>

#include "daxl/core/digest.hpp"
#include "daxl/testing/run.hpp"
#include "daxl/testing/test_server.hpp"

namespace daxl::cli {
namespace {

using testing::read_text;
using testing::run_daxl;
using testing::source_path;
using testing::temp_file;

// Sample records whose expected outputs sit beside them, named by suffix, as VALID +
// ".verify.out".
const std::string VALID = source_path("testdata/samples/valid.txt");
const std::string VALID_JSON = source_path("testdata/samples/valid.json");
const std::string WRONG_KEY = source_path("testdata/samples/wrong-key.txt");
// The public key VALID carries, as the key FAIL message below quotes it; giving it to --key pins
// the key, which drops the UNPINNED note.
const std::string SAMPLE_KEY = "rsvlaui22i4edWNj9nV1srsiFs/iB3URiHe+bLLByNM=";
// The asset-sha256 that VALID declares, as the asset FAIL reason quotes it.
const std::string DECLARED = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Written to standard error after a VALID verdict only when no key is pinned and -q is not given.
const std::string UNPINNED =
    "daxl: note: VALID says this record is intact, not who signed it; pin the publisher's key with --key\n";
// Follows the failed checks' reasons on standard error for a plain INVALID report; with --json, -v
// or -q the cases expect nothing on standard error.
const std::string POINTER = "daxl: -v shows what was verified and why each check failed\n";

// One run of daxl: its arguments, what it reads on standard input, and the exit status and both
// streams expected.
struct Case {
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string out;  // exactly, or, when it ends in "...", its start
  std::string err;
};

// Compares status and standard error exactly, and standard output exactly unless the expected text
// ends in "...", in which case only the text before it must be a prefix; the arguments joined with
// spaces name the failing case.
void expect_run(const Case& c) {
  const auto result = run_daxl(c.args, c.input);
  std::string name;
  for (const std::string& arg : c.args) name += arg + " ";
  EXPECT_EQ(result.status, c.status) << name << result.err;
  if (c.out.ends_with("...")) {
    EXPECT_TRUE(result.out.starts_with(c.out.substr(0, c.out.size() - 3))) << name << result.out;
  } else {
    EXPECT_EQ(result.out, c.out) << name;
  }
  EXPECT_EQ(result.err, c.err) << name;
}

// Without -q and --key, every form of a VALID report, text, JSON, verbose or read from standard
// input, adds the UNPINNED note; the --key case checks the report only up to its record line.
TEST(VerdictNotes, ValidWithoutAPinnedKeySaysSoOnStandardError) {
  const std::string report = read_text(VALID + ".verify.out");
  const Case cases[] = {
      {{"verify", VALID}, "", 0, report, UNPINNED},
      {{"verify", VALID, "--json"}, "", 0, read_text(VALID + ".verify-json.out"), UNPINNED},
      {{"verify", VALID, "-v"}, "", 0, report + "...", UNPINNED},
      {{"verify", "-"}, read_text(VALID_JSON), 0, read_text(VALID_JSON + ".verify.out"), UNPINNED},
      {{"verify", VALID, "--key", SAMPLE_KEY}, "", 0, report.substr(0, report.find("  record")) + "...", ""},
      {{"verify", VALID, "-q"}, "", 0, "", ""},
      {{"verify", VALID, "--quiet", "--key", SAMPLE_KEY}, "", 0, "", ""},
  };
  for (const Case& c : cases) expect_run(c);
}

// For an INVALID verdict standard error names each failed check with its reason, such as the
// declared and computed asset digests or the record's key beside the pinned one.
TEST(VerdictNotes, InvalidSaysWhichChecksFailedAndWhy) {
  const std::string other = temp_file("notes/other.bin", "not the asset");
  const std::string signature = "daxl: signature FAIL: the signature does not verify for the public key\n";
  const std::string asset_reason = "declared \"" + DECLARED + "\", computed \"" + sha256("not the asset") + "\"\n";
  const Case cases[] = {
      {{"verify", WRONG_KEY}, "", 1, read_text(WRONG_KEY + ".verify.out"), signature + POINTER},
      {{"verify", WRONG_KEY, "--json"}, "", 1, read_text(WRONG_KEY + ".verify-json.out"), ""},
      {{"verify", WRONG_KEY, "-v"}, "", 1, read_text(WRONG_KEY + ".verify.out") + "...", ""},
      {{"verify", WRONG_KEY, "-q"}, "", 1, "", ""},
      {{"verify", VALID, "--asset", other},
       "",
       1,
       "DAXL verification: INVALID\n...",
       "daxl: asset FAIL for '" + other + "': " + asset_reason + POINTER},
      {{"verify", VALID, "--asset", "-"},
       "not the asset",
       1,
       "DAXL verification: INVALID\n...",
       "daxl: asset FAIL for standard input: " + asset_reason + POINTER},
      {{"verify", VALID, "--key", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="},
       "",
       1,
       "DAXL verification: INVALID\n...",
       "daxl: key FAIL: the record's key is \"" + SAMPLE_KEY +
           "\"; the pinned key is \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\"\n" + POINTER},
  };
  for (const Case& c : cases) expect_run(c);
}

// Each pair puts --quiet with --json or --verbose in either order, the last as the prefix --qu;
// the error names the full --quiet, so the prefix is resolved before the pair is refused.
TEST(VerdictNotes, QuietGoesWithNeitherJsonNorVerbose) {
  for (const std::string command : {"verify", "verify-url"}) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-q", "--json"}, {"--verbose", "--quiet"}, {"--qu", "-v"}}) {
      std::vector<std::string> args = {command, command == "verify" ? VALID : "https://records.example/x"};
      args.insert(args.end(), options.begin(), options.end());
      const auto result = run_daxl(args);
      EXPECT_EQ(result.status, 2) << command << " " << options[0];
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find(": error: argument --quiet: not allowed with argument --"), std::string::npos)
          << result.err;
    }
  }
  // A failure still says what went wrong.
  const auto missing = run_daxl({"verify", "-q", "/nonexistent/record.txt"});
  // -q silences the verdict, not a failure to read the input: status 2 and the system's reason
  // stay.
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "daxl: cannot read '/nonexistent/record.txt': No such file or directory\n");
}

TEST(VerdictNotes, InputsInTheWrongPlace) {
  // The length 10 is given because the bytes hold NULs; built from the literal alone the string
  // would end at the first one.
  const std::string binary = temp_file("notes/model.bin", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  const std::string words = temp_file("notes/words.txt", "just some words\n");
  // An empty file is an invalid record with status 1, while empty standard input below is refused
  // with status 2.
  const std::string empty = temp_file("notes/empty.txt", "");
  // Added after the reasons and POINTER when the input held no Name: value line at all, as for the
  // file of plain words.
  const std::string no_field = "daxl: no Name: value line found; is this the record? (the asset goes after --asset)\n";
  // Ends the not-UTF-8 message of verify only; inspect gives the same message without it.
  const std::string asset_hint = "; if it is the asset, give it with --asset\n";
  const Case cases[] = {
      // A download that failed before its first byte is no invalid record.
      {{"verify", "-"}, "", 2, "", "daxl: no record on standard input\n"},
      {{"verify", binary},
       "",
       2,
       "",
       "daxl: '" + binary + "' does not look like a record: invalid UTF-8 at byte 0" + asset_hint},
      {{"verify", "-"},
       std::string("\xff\xfe", 2),
       2,
       "",
       "daxl: standard input does not look like a record: invalid UTF-8 at byte 0" + asset_hint},
      {{"inspect", binary}, "", 2, "", "daxl: '" + binary + "' does not look like a record: invalid UTF-8 at byte 0\n"},
      {{"verify", words},
       "",
       1,
       "DAXL verification: INVALID\n...",
       "daxl: format FAIL: missing or empty: version, canonical, publisher, asset-type, asset-id, asset-sha256, "
       "daxl-id, evidence, signature\n"
       "daxl: daxl-id FAIL: the asset fields are missing or empty: asset-type, asset-id, asset-sha256\n" +
           POINTER + no_field},
      {{"verify", "-q", empty}, "", 1, "", ""},
      // A URL given to the command that reads files.
      {{"verify", "https://records.example/daxl.txt"},
       "",
       2,
       "",
       "daxl: cannot read 'https://records.example/daxl.txt': No such file or directory; to fetch and verify a "
       "published record, use: daxl verify-url URL\n"},
      // An empty --asset, most often a script's empty variable, is said, but for -q.
      {{"verify", VALID, "--asset", "", "--key", SAMPLE_KEY},
       "",
       0,
       "DAXL verification: VALID\n...",
       "daxl: note: --asset is empty, so no asset file is checked\n"},
      {{"verify", "-q", VALID, "--asset", ""}, "", 0, "", ""},
  };
  for (const Case& c : cases) expect_run(c);

  // A second positional argument after the record is refused by the argument parser, and daxl adds
  // where the asset file goes.
  const auto swapped = run_daxl({"verify", VALID, binary});
  EXPECT_EQ(swapped.status, 2);
  EXPECT_TRUE(swapped.err.ends_with("daxl verify: error: unrecognized arguments: " + binary +
                                    "\nthe asset file goes after --asset: daxl verify RECORD --asset FILE\n"))
      << swapped.err;
}

// The README's pipe: with pipefail the pipeline's status is daxl's (the
// rightmost that failed) and ${PIPESTATUS[0]} is curl's; a download that
// failed before its first byte is no invalid record, one cut off mid-body is.
TEST(VerdictNotes, ThePipeExampleOfTheReadme) {
  const std::string record = read_text(VALID);
  // Serves the whole record, a 404, and a response whose Content-Length promises the whole record
  // but sends half, so the body is cut short.
  const testing::TestServer server({
      {"/record.txt", testing::http_response("200 OK", record)},
      {"/missing", testing::http_response("404 Not Found", "no such record\n")},
      {"/cut", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(record.size()) + "\r\n\r\n" +
                   record.substr(0, record.size() / 2)},
  });
  const struct {
    std::string path;
    std::string statuses;
  } cases[] = {
      {"/record.txt", "pipeline=0 curl=0 daxl=0"},
      {"/missing", "pipeline=2 curl=22 daxl=2"},
      {"/cut", "pipeline=1 curl=18 daxl=1"},
  };
  // curl -f makes the 404 curl's status 22 and daxl reads an empty standard input (status 2); the
  // cut body gives curl status 18 for a partial transfer and daxl half a record (status 1).
  for (const auto& c : cases) {
    const auto result = testing::run_shell("set -o pipefail; curl -fsS '" + server.url(c.path) +
                                           "' 2>/dev/null | \"$DAXL\" verify - >/dev/null 2>&1; "
                                           "echo \"pipeline=$? curl=${PIPESTATUS[0]} daxl=${PIPESTATUS[1]}\"");
    EXPECT_EQ(result.out, c.statuses + "\n") << c.path;
  }
}

// daxl id still prints the identifier derived from whatever --sha256 holds, with status 0, but
// warns when it is not 64 hexadecimal digits: a digest followed by a file name, one digit short,
// or nothing at all.
TEST(VerdictNotes, IdWarnsOfADigestThatNoFileHas) {
  const std::string digest = sha256("asset");
  const auto id = [](const std::string& sha) {
    return run_daxl({"id", "--type", "model", "--asset-id", "x", "--sha256", sha});
  };
  const std::string warning =
      "daxl: warning: --sha256 is not 64 hexadecimal digits, so no record of a file will match this identifier\n";
  for (const std::string& pasted : {digest + "  model.bin", digest.substr(1), std::string("")}) {
    const auto result = id(pasted);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, *derive_daxl_id("model", "x", pasted) + "\n");
    EXPECT_EQ(result.err, warning) << pasted;
  }
  // Upper-case digits count as hexadecimal, so 64 of them bring no warning.
  for (const std::string& honest : {digest, std::string(64, 'A')}) EXPECT_EQ(id(honest).err, "") << honest;
}

}  // namespace
}  // namespace daxl::cli
