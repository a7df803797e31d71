// verify-batch through the real binary: each form of request line, the order
// of the results, streaming, exit statuses, a long list, Ctrl-C, and TLS
// under a strict OpenSSL configuration.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "daxl/cli/batch/fetch.hpp"
#include "daxl/cli/net/host_schedule.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/text.hpp"
#include "daxl/testing/nginx_server.hpp"
#include "daxl/testing/run.hpp"
#include "daxl/testing/signer.hpp"
#include "daxl/testing/test_pki.hpp"
#include "daxl/testing/test_server.hpp"

namespace daxl::cli {
namespace {

using testing::read_text;
using testing::RunResult;
using testing::source_path;

const std::string SAMPLE_ID = "DAXL-DATA-9bb7c10a4153";
const std::string SAMPLE_DIGEST = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const std::string SAMPLE_KEY = "rsvlaui22i4edWNj9nV1srsiFs/iB3URiHe+bLLByNM=";
// The sample record's JSON report members, as verify --json has them.
const std::string VALID_CHECKS =
    R"("checks":{"asset":null,"canonical":null,"daxl-id":true,"format":true,"signature":true},)"
    R"("daxl_id":"DAXL-DATA-9bb7c10a4153","derived_daxl_id":"DAXL-DATA-9bb7c10a4153")";
const std::string UNPINNED_NOTE =
    "VALID without a pinned key: VALID says a record is intact, not who signed it; pin the publisher's key with "
    "--key\n";

// A folder of its own for a test, holding valid.txt, wrong-key.txt (an
// invalid record) and asset.bin (the sample record's asset).
std::string batch_folder(const std::string& name) {
  const std::string folder = "batch/" + name;
  testing::temp_file(folder + "/valid.txt", read_text(source_path("testdata/samples/valid.txt")));
  testing::temp_file(folder + "/wrong-key.txt", read_text(source_path("testdata/samples/wrong-key.txt")));
  return std::filesystem::path(testing::temp_file(folder + "/asset.bin", "test")).parent_path().string();
}

// Runs `daxl verify-batch OPTIONS` in the folder with the list on standard
// input, with the environment variables given ("NAME=value ").
RunResult batch(const std::string& folder, const std::string& list, const std::string& options = "",
                const std::string& environment = "") {
  std::ofstream(folder + "/list", std::ios::binary) << list;
  return testing::run_shell("cd '" + folder + "' && " + environment + "\"$DAXL\" verify-batch " + options + " < list");
}

std::string summary(int valid, int invalid, int failed) {
  const int total = valid + invalid + failed;
  return "daxl: " + std::to_string(total) + (total == 1 ? " request: " : " requests: ") + std::to_string(valid) +
         " VALID, " + std::to_string(invalid) + " INVALID, " + std::to_string(failed) + " FAILED\n";
}

std::string note(int unpinned) {
  return "daxl: note: " + std::to_string(unpinned) + (unpinned == 1 ? " record is " : " records are ") + UNPINNED_NOTE;
}

// What verify-url says, without "daxl: " and its line end, of a URL that fails.
std::string fetch_failure(const std::string& url) {
  const RunResult result = testing::run_daxl({"verify-url", url});
  return result.err.substr(6, result.err.size() - 7);
}

TEST(VerifyBatch, EachFormOfRequestLine) {
  const std::string folder = batch_folder("forms");
  std::filesystem::create_directories(folder + "/a:");
  std::filesystem::copy_file(folder + "/valid.txt", folder + "/a:/b");
  ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
  const testing::TestServer server({
      {"/valid.txt", testing::http_response("200 OK", read_text(folder + "/valid.txt"))},
      {"/missing", testing::http_response("404 Not Found", "")},
  });
  const std::string too_long(70000, 'x');
  const struct {
    std::string line;
    std::string text;  // the result's text line, without its line end; none for a skipped line
    std::string json;  // the JSON line's members after "line" (compared when given)
  } cases[] = {
      {"valid.txt", "VALID  valid.txt  " + SAMPLE_ID, ""},
      {"# valid.txt", "", ""},
      {"", "", ""},
      {" \t", "", ""},
      {"wrong-key.txt", "INVALID  wrong-key.txt  signature FAIL", ""},
      {"valid.txt\r", "VALID  valid.txt  " + SAMPLE_ID, ""},  // a CR LF line end
      {" valid.txt", "FAILED   valid.txt  cannot read ' valid.txt': No such file or directory",
       R"("request":" valid.txt","status":"FAILED","transient":false)"},
      {R"({"record":"valid.txt","asset":"asset.bin"})",
       R"(VALID  {"record":"valid.txt","asset":"asset.bin"}  )" + SAMPLE_ID, ""},
      {R"({"record":"valid.txt","asset":"wrong-key.txt"})",
       R"(INVALID  {"record":"valid.txt","asset":"wrong-key.txt"}  asset FAIL)", ""},
      // A digest known from elsewhere stands in for the asset.
      {R"({"record":"valid.txt","sha256":")" + SAMPLE_DIGEST + "\"}",
       R"(VALID  {"record":"valid.txt","sha256":")" + SAMPLE_DIGEST + "\"}  " + SAMPLE_ID, ""},
      {R"({"record":"valid.txt","sha256":")" + std::string(64, '0') + "\"}",
       R"(INVALID  {"record":"valid.txt","sha256":")" + std::string(64, '0') + "\"}  asset FAIL", ""},
      {R"({"record":"a://b","key":")" + SAMPLE_KEY + "\"}",
       R"(VALID  {"record":"a://b","key":")" + SAMPLE_KEY + "\"}  " + SAMPLE_ID, ""},
      {R"({"record":"valid.txt","record":"valid.txt"})",
       R"(FAILED  {"record":"valid.txt","record":"valid.txt"}  JSON request: malformed JSON: repeated name at line 1 column 23)",
       ""},
      {R"({"url":"https://x/y","record":"valid.txt"})",
       R"(FAILED  {"url":"https://x/y","record":"valid.txt"}  JSON request: both "record" and "url" are given; a request has one of them)",
       ""},
      {"fifo", "FAILED  fifo  cannot read 'fifo': not a regular file", ""},
      {R"({"record":"valid.txt","asset":"fifo"})",
       R"(FAILED  {"record":"valid.txt","asset":"fifo"}  cannot read 'fifo': not a regular file)", ""},
      {".", "FAILED  .  cannot read '.': not a regular file", ""},
      {"-", R"(FAILED  -  the record path is "-": a request cannot read standard input (write ./- for a file named -))",
       ""},
      {"caf\xe9.txt", "FAILED  caf\xef\xbf\xbd.txt  the line: invalid UTF-8 at byte 3",
       R"("request":"caf\ufffd.txt","status":"FAILED","transient":false)"},
      {too_long,
       "FAILED  " + too_long.substr(0, 60) + "\xe2\x80\xa6" + too_long.substr(0, 39) +
           "  the line is longer than 64 KiB (65536 bytes), the most a request may have",
       R"("request":")" + too_long.substr(0, 1000) + R"(","status":"FAILED","transient":false)"},
      {server.url("/valid.txt"), "INVALID  " + server.url("/valid.txt") + "  canonical FAIL", ""},
      {server.url("/missing"), "FAILED  " + server.url("/missing") + "  " + fetch_failure(server.url("/missing")),
       R"("request":")" + server.url("/missing") + R"(","status":"FAILED","transient":false)"},
  };
  std::string list, text;
  std::vector<std::pair<std::size_t, std::string>> json_members;  // by line number
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    list += cases[i].line + "\n";
    if (!cases[i].text.empty()) text += cases[i].text + "\n";
    if (!cases[i].json.empty()) json_members.emplace_back(i + 1, cases[i].json);
  }
  const RunResult as_text = batch(folder, list);
  EXPECT_EQ(as_text.out, text);
  // The request with a key is pinned; the one host that failed, with a 404, is named.
  EXPECT_EQ(as_text.err, summary(5, 4, 10) + note(4) +
                             "daxl: failures by host, the most first:\n"
                             "daxl:   127.0.0.1: 1 http; waited for it: 0 seconds\n");
  EXPECT_EQ(as_text.status, 2);

  const RunResult as_json = batch(folder, list, "--json");
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = as_json.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(as_json.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 19u) << as_json.out;
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with(R"({"asset_sha256_given":")" + std::string(64, '0') + "\",");
  })) << "the given digest in the JSON line";
  EXPECT_EQ(lines[0], "{" + VALID_CHECKS + R"(,"line":1,"ok":true,"request":"valid.txt","status":"VALID"})");
  // What a program reads of a failure: its kind, and the status a server answered.
  EXPECT_NE(lines.back().find(R"(,"error_kind":"http","http_status":404,"line":)"), std::string::npos) << lines.back();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with(R"({"attempts":1,"error":"cannot read ' valid.txt': No such file or directory",)"
                            R"("error_kind":"file","line":)");
  })) << "a local file's failure";
  for (const auto& [number, members] : json_members) {
    const std::string expected = "\"line\":" + std::to_string(number) + "," + members + "}";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.ends_with(expected);
    })) << expected;
  }
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with("{") && line.ends_with("}")) << line;
    EXPECT_EQ(line.find_first_not_of(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                     "abcdefghijklmnopqrstuvwxyz{|}~"),
              std::string::npos)
        << "printable ASCII only: " << line;
  }
  EXPECT_EQ(as_json.err, as_text.err);
}

// -v adds the reasons below each verdict, indented; JSON gets "details".
TEST(VerifyBatch, VerboseAddsReasons) {
  const std::string folder = batch_folder("verbose");
  const RunResult text = batch(folder, "wrong-key.txt\n", "-v");
  EXPECT_TRUE(text.out.starts_with("INVALID  wrong-key.txt  signature FAIL\n  signature    ")) << text.out;
  EXPECT_NE(text.out.find("\n  canonical    not checked because the record was not fetched\n"), std::string::npos)
      << text.out;
  const RunResult json = batch(folder, "valid.txt\n", "--json -v");
  EXPECT_NE(json.out.find(R"("details":{"asset_id":"example-dataset-v1","asset_type":"dataset",)"), std::string::npos)
      << json.out;
  EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "one line: " << json.out;
}

TEST(VerifyBatch, ExitStatusesAndLastWords) {
  const std::string folder = batch_folder("statuses");
  std::filesystem::create_directories(folder + "/a-directory");
  std::ofstream(folder + "/trusted") << "publisher: Example Publisher\nkey: " + SAMPLE_KEY + "\n";
  std::ofstream(folder + "/untrusted") << "publisher: Another Publisher\nkey: " + SAMPLE_KEY + "\n";
  const struct {
    std::string list;
    std::string options;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"valid.txt\nvalid.txt\n", "", 0, "VALID  valid.txt  " + SAMPLE_ID + "\nVALID  valid.txt  " + SAMPLE_ID + "\n",
       summary(2, 0, 0) + note(2)},
      {"valid.txt\n", "--key " + SAMPLE_KEY, 0, "VALID  valid.txt  " + SAMPLE_ID + "\n", summary(1, 0, 0)},
      {"valid.txt\nwrong-key.txt", "", 1,
       "VALID  valid.txt  " + SAMPLE_ID + "\nINVALID  wrong-key.txt  signature FAIL\n", summary(1, 1, 0) + note(1)},
      {"valid.txt\n", "--key AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", 1, "INVALID  valid.txt  key FAIL\n",
       summary(0, 1, 0)},
      {"wrong-key.txt\nmissing.txt\n", "", 2,
       "INVALID  wrong-key.txt  signature FAIL\nFAILED  missing.txt  cannot read 'missing.txt': No such file or "
       "directory\n",
       summary(0, 1, 1)},
      {"", "", 2, "", summary(0, 0, 0) + "daxl: standard input holds no request\n"},
      {"# nothing\n\n", "-", 2, "", summary(0, 0, 0) + "daxl: standard input holds no request\n"},
      {"", "a-directory", 2, "", summary(0, 0, 0) + "daxl: cannot read 'a-directory': Is a directory\n"},
      {"", "no-such-list", 2, "", "daxl: cannot read 'no-such-list': No such file or directory\n"},
      {"valid.txt\n", "--key no-such-key", 2, "",
       "daxl: --key: 'no-such-key' is not the Base64 of a 32-byte public key, and cannot read 'no-such-key': No such "
       "file or directory\n"},
      // A trust file decides every request's key: one that names its own fails.
      {"valid.txt\n", "--trust trusted", 0, "VALID  valid.txt  " + SAMPLE_ID + "\n", summary(1, 0, 0)},
      {"valid.txt\n", "--trust untrusted", 1, "INVALID  valid.txt  key FAIL\n", summary(0, 1, 0)},
      {"{\"record\":\"valid.txt\",\"key\":\"" + SAMPLE_KEY + "\"}\n", "--trust trusted", 2,
       "FAILED  {\"record\":\"valid.txt\",\"key\":\"" + SAMPLE_KEY +
           "\"}  the request names its own key, but with --trust the trust file decides every key\n",
       summary(0, 0, 1)},
      // Quiet: nothing but one line for each request that is not VALID.
      {"valid.txt\n", "-q", 0, "", ""},
      {"valid.txt\nwrong-key.txt\n", "--quiet", 1, "", "daxl: line 2: wrong-key.txt: INVALID: signature FAIL\n"},
      {"valid.txt\n\nmissing.txt\n", "-q", 2, "",
       "daxl: line 3: missing.txt: cannot read 'missing.txt': No such file or directory\n"},
      {"", "-q", 2, "", "daxl: standard input holds no request\n"},
  };
  for (const auto& c : cases) {
    const RunResult result = batch(folder, c.list, c.options);
    EXPECT_EQ(result.status, c.status) << c.list << " " << c.options;
    EXPECT_EQ(result.out, c.out) << c.list << " " << c.options;
    EXPECT_EQ(result.err, c.err) << c.list << " " << c.options;
  }
}

// With standard input or output closed, the batch's own descriptors (its
// wakeup, the fetches' sockets) must not take their numbers: the list on a
// closed standard input fails to be read, not waited on for ever (the timeout
// ends a run that hangs), and results are not written into a descriptor of
// daxl's own.
TEST(VerifyBatch, ClosedStandardDescriptorsStayClosed) {
  const std::string folder = batch_folder("closed-stdin");
  std::ofstream(folder + "/list") << "valid.txt\n";
  const std::string closed = summary(0, 0, 0) + "daxl: cannot read standard input: Bad file descriptor\n";
  const struct {
    std::string arguments;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"<&-", 2, "", closed},
      {"- <&-", 2, "", closed},
      {"list <&-", 0, "VALID  valid.txt  " + SAMPLE_ID + "\n", summary(1, 0, 0) + note(1)},
      {"< list >&-", 2, "", "daxl: cannot write to standard output: Bad file descriptor\n"},
      {"< list", 0, "VALID  valid.txt  " + SAMPLE_ID + "\n", summary(1, 0, 0) + note(1)},
  };
  for (const auto& c : cases) {
    const RunResult result =
        testing::run_shell("cd '" + folder + "' && timeout 10 \"$DAXL\" verify-batch " + c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments;
    EXPECT_EQ(result.out, c.out) << c.arguments;
    EXPECT_EQ(result.err, c.err) << c.arguments;
  }
}

// JSON Lines hold no lone surrogate escape, which strict parsers (jq) refuse
// with every line after it: a JSON record's lone surrogate and the encoded
// surrogate of a server's reason phrase are U+FFFD, while verify --json keeps
// the record's own escape.
TEST(VerifyBatch, JsonLinesHoldNoLoneSurrogate) {
  const std::string folder = batch_folder("surrogates");
  std::string record = read_text(source_path("testdata/samples/valid.json"));
  record.replace(record.find(SAMPLE_ID), SAMPLE_ID.size(), "x\\ud800y");
  testing::temp_file("batch/surrogates/lone.json", record);
  const testing::TestServer server({{"/gone", testing::http_response("410 a\xed\xa0\x80z", "")}});
  const RunResult result = batch(folder, "lone.json\n" + server.url("/gone") + "\nvalid.txt\n", "--json");
  const std::vector<std::string_view> lines = split_lines(result.out);
  ASSERT_EQ(lines.size(), 3u) << result.out;
  EXPECT_NE(lines[0].find(R"("daxl_id":"x\ufffdy")"), std::string_view::npos) << lines[0];
  EXPECT_NE(lines[1].find(R"(HTTP status 410 a\ufffd\ufffd\ufffdz from )"), std::string_view::npos) << lines[1];
  for (const std::string_view line : lines)
    for (const char* lone : {"\\ud8", "\\ud9", "\\uda", "\\udb", "\\udc", "\\udd", "\\ude", "\\udf"})
      EXPECT_EQ(line.find(lone), std::string_view::npos) << line;
  const RunResult report = testing::run_shell("cd '" + folder + "' && \"$DAXL\" verify --json lone.json");
  EXPECT_NE(report.out.find(R"("daxl_id": "x\ud800y")"), std::string::npos) << report.out;
}

// A list that is also standard output would read its own results back and
// grow without end (the timeout ends a run that does): it is refused and left
// as it was, whether it is named or standard input. Output to another file is
// not.
TEST(VerifyBatch, ListThatIsStandardOutputIsRefused) {
  const std::string folder = batch_folder("list-is-output");
  const std::string list = "valid.txt\n";
  const std::string refused = " is also standard output: the results would be read back as requests without end\n";
  const std::string valid = "VALID  valid.txt  " + SAMPLE_ID + "\n";
  const struct {
    std::string arguments;
    int status;
    std::string err;
  } cases[] = {
      {"list >> list", 2, "daxl: 'list'" + refused},
      {"list 1<> list", 2, "daxl: 'list'" + refused},
      {"< list >> list", 2, "daxl: standard input" + refused},
      {"- < list >> list", 2, "daxl: standard input" + refused},
      {"list >> out", 0, summary(1, 0, 0) + note(1)},
      {"< list >> out", 0, summary(1, 0, 0) + note(1)},
  };
  for (const auto& c : cases) {
    std::ofstream(folder + "/list", std::ios::binary) << list;
    std::filesystem::remove(folder + "/out");
    const RunResult result =
        testing::run_shell("cd '" + folder + "' && timeout 5 \"$DAXL\" verify-batch " + c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments;
    EXPECT_EQ(result.err, c.err) << c.arguments;
    EXPECT_EQ(read_text(folder + "/list"), list) << c.arguments;
    if (c.status == 0) {
      EXPECT_EQ(read_text(folder + "/out"), valid) << c.arguments;
    }
  }
  // With -q, a request that is not VALID writes its line on standard error:
  // a list that is standard error would grow as well. Only the refusal is
  // written to it.
  std::ofstream(folder + "/list", std::ios::binary) << "missing.txt\n";
  const RunResult quiet =
      testing::run_shell("cd '" + folder + "' && timeout 5 \"$DAXL\" verify-batch -q list 2>> list");
  EXPECT_EQ(quiet.status, 2);
  EXPECT_EQ(read_text(folder + "/list"),
            "missing.txt\ndaxl: 'list' is also standard error: the results would be read back as requests without "
            "end\n");
}

// The first request is the slowest (its server drips the record); the others
// finish long before it, yet the results come in the order of the list.
TEST(VerifyBatch, ResultsInTheOrderOfTheList) {
  const std::string folder = batch_folder("order");
  std::string dripped = "!drip 0.05\n" + testing::http_response("200 OK", read_text(folder + "/valid.txt"));
  const testing::TestServer server({{"/slow.txt", dripped}});
  std::string list = server.url("/slow.txt") + "\n",
              expected = "INVALID  " + server.url("/slow.txt") + "  canonical FAIL\n";
  for (int i = 0; i < 40; ++i) {
    const bool valid = i % 3 != 0;
    list += valid ? "valid.txt\n" : "wrong-key.txt\n";
    expected += valid ? "VALID  valid.txt  " + SAMPLE_ID + "\n" : "INVALID  wrong-key.txt  signature FAIL\n";
  }
  const RunResult result = batch(folder, list, "--jobs 4");
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.status, 1) << result.err;
}

// Each FAILED JSON line says what kind of failure it was, whether trying
// again may help, and the status and wait that a server answered with.
TEST(VerifyBatch, FailuresAProgramCanRead) {
  const std::string folder = batch_folder("kinds");
  const testing::TestServer server({
      {"/busy", testing::http_response("503 Service Unavailable", "", "Retry-After: 1\r\n")},
      {"/gone", testing::http_response("404 Not Found", "")},
      {"/reset", std::string("!reset")},
      {"/latin1", testing::http_response("200 OK", "Publisher: Caf\xe9\n")},
      {"/loop", testing::http_response("302 Found", "", "Location: /loop\r\n")},
  });
  const struct {
    std::string request;
    std::string kind;  // "error_kind" and what follows it up to "line"
    std::string transient;
  } cases[] = {
      {server.url("/busy"), R"("error_kind":"http","http_status":503,)", "true"},
      {server.url("/gone"), R"("error_kind":"http","http_status":404,)", "false"},
      {server.url("/reset"), R"("error_kind":"reset",)", "true"},
      {"http://127.0.0.1:1/refused", R"("error_kind":"connect",)", "true"},
      {server.url("/latin1"), R"("error_kind":"not_a_record","http_status":200,)", "false"},
      {server.url("/loop"), R"("error_kind":"redirect",)", "false"},
      {"ftp://records.example/x", R"("error_kind":"request",)", "false"},
      {R"({"record":"valid.txt","asset":"missing.bin"})", R"("error_kind":"file",)", "false"},
      {R"({"record":"valid.txt","line":"7"})", R"("error_kind":"request",)", "false"},
  };
  std::string list;
  for (const auto& c : cases) list += c.request + "\n";
  const RunResult result = batch(folder, list, "--json --retries 0");
  std::vector<std::string> lines;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), std::size(cases)) << result.out;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string& line = lines[i];
    EXPECT_TRUE(line.starts_with(R"({"attempts":1,"error":")")) << line;
    EXPECT_NE(line.find("\"," + cases[i].kind + "\"line\":" + std::to_string(i + 1) + ","), std::string::npos)
        << cases[i].request << ": " << line;
    EXPECT_TRUE(line.ends_with(R"("status":"FAILED","transient":)" + cases[i].transient + "}")) << line;
  }
  // The wait the busy server asked for, in seconds.
  EXPECT_NE(lines[0].find(R"("http_status":503,"line":1,"request":")" + server.url("/busy") +
                          R"(","retry_after":1,"status")"),
            std::string::npos)
      << lines[0];
}

std::string signed_record(const std::string& canonical);

// A server that answers 503 once, asking to wait a second, then serves the
// record: tried again, the request is VALID. A port that refuses every
// connection: its host is down after three failures in a row, and the
// requests still queued for it end at once as host_down, not each after
// its own attempts.
TEST(VerifyBatch, TransientFailuresAreTriedAgain) {
  const std::string folder = batch_folder("retries");
  testing::TestServer server({});
  const std::string url = server.url("/flaky");
  server.serve("/flaky", "!sequence\n" + testing::http_response("503 Service Unavailable", "", "Retry-After: 1\r\n") +
                             "!next\n" + testing::http_response("200 OK", signed_record(url)));
  const RunResult flaky = batch(folder, url + "\n", "--json");
  EXPECT_EQ(flaky.status, 0) << flaky.out << flaky.err;
  EXPECT_NE(flaky.out.find(R"("status":"VALID")"), std::string::npos) << flaky.out;

  std::string list;
  for (int i = 0; i < 40; ++i) list += "http://127.0.0.1:1/r" + std::to_string(i) + "\n";
  const RunResult dead = batch(folder, list, "--json");
  EXPECT_EQ(dead.status, 2);
  std::istringstream out(dead.out);
  int lines = 0, host_down = 0;
  for (std::string line; std::getline(out, line); ++lines) {
    host_down += line.find(R"("error_kind":"host_down")") != std::string::npos;
    EXPECT_NE(line.find(R"("transient":)"), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 40);
  EXPECT_GE(host_down, 36) << dead.out;
  EXPECT_NE(dead.out.find("the host is down: it failed to connect 3 times in a row"), std::string::npos) << dead.out;
  // The summary names the host with its failures by kind.
  EXPECT_NE(dead.err.find("daxl: failures by host, the most first:\ndaxl:   127.0.0.1: "), std::string::npos)
      << dead.err;
  EXPECT_NE(dead.err.find(" host_down; waited for it: "), std::string::npos) << dead.err;
}

// With --unordered each line is written as its request ends, numbered: the
// slow first request comes last, and the others do not wait for it.
TEST(VerifyBatch, UnorderedWritesEachLineAsItEnds) {
  const std::string folder = batch_folder("unordered");
  std::string dripped = "!drip 0.05\n" + testing::http_response("200 OK", read_text(folder + "/valid.txt"));
  const testing::TestServer server({{"/slow.txt", dripped}});
  std::string list = server.url("/slow.txt") + "\n";
  std::vector<std::string> expected;
  for (int i = 2; i <= 21; ++i) {
    list += i % 2 ? "valid.txt\n" : "wrong-key.txt\n";
    expected.push_back(std::to_string(i) + (i % 2 ? "  VALID  valid.txt  " + SAMPLE_ID
                                                  : std::string("  INVALID  wrong-key.txt  signature FAIL")));
  }
  const RunResult result = batch(folder, list, "--unordered --jobs 2");
  std::vector<std::string> lines;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 21u) << result.out;
  EXPECT_EQ(lines.back(), "1  INVALID  " + server.url("/slow.txt") + "  canonical FAIL");
  lines.pop_back();
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(result.err, summary(10, 11, 0) + note(10));
  EXPECT_EQ(result.status, 1);
}

// A list cut from a longer one names the longer one's lines: from
// --first-line, or a JSON request's own "line", in results, -q lines and
// JSON; a trust file's refusal is named for programs.
TEST(VerifyBatch, LineNumbersAndRefusalsForPrograms) {
  const std::string folder = batch_folder("numbers");
  std::ofstream(folder + "/untrusted") << "publisher: Another Publisher\nkey: " + SAMPLE_KEY + "\n";
  std::ofstream(folder + "/trusted") << "publisher: Example Publisher\nkey: " + SAMPLE_KEY + "\n";
  const std::string list = "valid.txt\n# a comment\n{\"record\":\"wrong-key.txt\",\"line\":70}\nvalid.txt\n";
  const RunResult quiet = batch(folder, list, "--first-line 41 -q");
  EXPECT_EQ(quiet.err, "daxl: line 70: {\"record\":\"wrong-key.txt\",\"line\":70}: INVALID: signature FAIL\n");
  const RunResult json = batch(folder, list, "--first-line 41 --json --trust untrusted");
  std::vector<std::string> lines;
  std::istringstream out(json.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << json.out;
  EXPECT_NE(lines[0].find("\"line\":41,"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"line\":70,"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("\"line\":44,"), std::string::npos) << lines[2];
  EXPECT_NE(lines[0].find("\"trust_refusal\":\"unknown_publisher\""), std::string::npos) << lines[0];
  const RunResult trusted = batch(folder, "valid.txt\n", "--json --trust trusted");
  EXPECT_EQ(trusted.out.find("trust_refusal"), std::string::npos) << trusted.out;
}

// Each result is written as soon as it and every one before are done, while
// the list is still being written.
TEST(VerifyBatch, StreamsResultsBeforeTheListEnds) {
  const std::string folder = batch_folder("stream");
  const RunResult result = testing::run_shell(
      "cd '" + folder +
      "' && mkfifo list.fifo\n"
      "lines() { wc -l < out; }\n"
      "until_lines() { for _ in $(seq 200); do [ \"$(lines)\" -ge \"$1\" ] && return 0; sleep 0.05; done; "
      "echo \"never $1 lines\"; }\n"
      "\"$DAXL\" verify-batch list.fifo > out 2> err &\n"
      "exec 3> list.fifo\n"
      "echo valid.txt >&3; until_lines 1\n"
      "echo wrong-key.txt >&3; until_lines 2\n"
      "exec 3>&-\n"
      "wait $!; echo \"status $?\"; cat out");
  EXPECT_EQ(result.out, "status 1\nVALID  valid.txt  " + SAMPLE_ID + "\nINVALID  wrong-key.txt  signature FAIL\n");
}

// A few thousand requests through a small number of workers: every result
// once, in order (the sanitizer builds run this too).
TEST(VerifyBatch, ThousandsOfRequests) {
  const std::string folder = batch_folder("thousands");
  constexpr int COUNT = 3000;
  const std::string kinds[] = {"valid.txt", "wrong-key.txt", "missing.txt",
                               R"({"record":"valid.txt","asset":"asset.bin"})"};
  std::string list;
  for (int i = 0; i < COUNT; ++i) list += kinds[i % 4] + "\n";
  const RunResult result = batch(folder, list, "--json --jobs 3");
  std::size_t at = 0;
  for (int i = 0; i < COUNT; ++i) {
    const std::size_t end = result.out.find('\n', at);
    ASSERT_NE(end, std::string::npos) << i;
    const std::string line = result.out.substr(at, end - at);
    ASSERT_NE(line.find("\"line\":" + std::to_string(i + 1) + ","), std::string::npos) << line;
    const char* status[] = {"VALID", "INVALID", "FAILED", "VALID"};
    ASSERT_NE(line.find(std::string("\"status\":\"") + status[i % 4] + "\""), std::string::npos) << line;
    at = end + 1;
  }
  EXPECT_EQ(at, result.out.size());
  EXPECT_EQ(result.err, summary(COUNT / 2, COUNT / 4, COUNT / 4) + note(COUNT / 2));
}

// Records near the 1 MiB bound, each of whose checks may take more than
// half the window's bytes, among small ones on many workers: they run
// few at a time, yet every result comes, in order.
TEST(VerifyBatch, LargeRecordsWithinTheWindowsBytes) {
  const std::string folder = batch_folder("large");
  std::string record = read_text(source_path("testdata/samples/valid.json"));
  record.replace(record.find("offline"), 7, std::string(1000000, 'x'));
  testing::temp_file("batch/large/large.json", record);
  std::string list, expected;
  for (int i = 0; i < 30; ++i) {
    list += i % 3 == 0 ? "large.json\n" : "valid.txt\n";
    expected += i % 3 == 0 ? "INVALID  large.json  signature FAIL\n" : "VALID  valid.txt  " + SAMPLE_ID + "\n";
  }
  const RunResult result = batch(folder, list, "--jobs 16");
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, summary(20, 10, 0) + note(20));
}

// Requests that fail at once (a JSON request without "record" or "url")
// finish faster than the list is split: writing their results empties the
// window while read lines wait to be given, which must not stall the run.
TEST(VerifyBatch, RequestsQuickerThanTheListNeverStall) {
  const std::string folder = batch_folder("quick");
  std::string list;
  for (int i = 0; i < 100000; ++i) list += "{}\n";
  std::ofstream(folder + "/list") << list;
  const RunResult result = testing::run_shell("cd '" + folder +
                                              "' && timeout 60 \"$DAXL\" verify-batch --json --jobs 8 < list | wc -l; "
                                              "echo \"status ${PIPESTATUS[0]}\"");
  EXPECT_EQ(result.out, "100000\nstatus 2\n");
}

// The README's GNU parallel line, run with chunks small enough to make several
// and two jobs: each chunk told its first line, its output is one process's,
// line for line.
TEST(VerifyBatch, SplitByGnuParallelAsTheReadmeShows) {
  const std::string readme = read_text(source_path("README.md"));
  const std::string shown =
      "parallel --pipe -N 1000 --keep-order --will-cite \\\n"
      "        'daxl verify-batch --json --first-line $(( ({#} - 1) * 1000 + 1 ))'";
  ASSERT_NE(readme.find(shown), std::string::npos);
  const std::string folder = batch_folder("parallel");
  const std::string kinds[] = {"valid.txt", "wrong-key.txt", "missing.txt",
                               R"({"record":"valid.txt","asset":"asset.bin"})", "# a comment"};
  std::string list;
  for (int i = 0; i < 40; ++i) list += kinds[i % 5] + "\n";
  const RunResult single = batch(folder, list, "--json");
  const RunResult split = testing::run_shell("cd '" + folder +
                                             "' && parallel --pipe -N 7 --keep-order --will-cite -j2 "
                                             "\"$DAXL verify-batch --json --first-line \\$(( ({#} - 1) * 7 + 1 ))\" "
                                             "< list");
  EXPECT_EQ(split.out, single.out);
  EXPECT_EQ(std::count(single.out.begin(), single.out.end(), '\n'), 32);
  // One process for each chunk of 7 lines, each with its own summary.
  const std::vector<std::string_view> err = split_lines(split.err);
  EXPECT_EQ(std::count_if(err.begin(), err.end(),
                          [](std::string_view line) {
                            return line.starts_with("daxl: ") && line.size() > 6 && line[6] >= '0' && line[6] <= '9' &&
                                   line.find(" request") != std::string_view::npos;
                          }),
            6)
      << split.err;
}

// The README's way to go on after a run cut short: a run whose output ends
// after some whole lines, resumed after the last line written, gives what one
// whole run gives.
TEST(VerifyBatch, ResumedAsTheReadmeShows) {
  const std::string readme = read_text(source_path("README.md"));
  const std::string shown =
      "    $ last=$(tail -n 1 results.jsonl | jq .line)\n"
      "    $ tail -n +$((last + 1)) records.list | daxl verify-batch --json --first-line $((last + 1)) >> "
      "results.jsonl\n";
  ASSERT_NE(readme.find(shown), std::string::npos);
  const std::string folder = batch_folder("resume");
  std::string list;
  for (int i = 0; i < 30; ++i) list += i % 4 == 3 ? "# a comment\n" : i % 2 ? "valid.txt\n" : "wrong-key.txt\n";
  std::ofstream(folder + "/records.list") << list;
  const RunResult whole = batch(folder, list, "--json");
  const RunResult resumed = testing::run_shell(
      "cd '" + folder +
      "' && \"$DAXL\" verify-batch --json records.list | head -n 9 > results.jsonl; "
      "last=$(tail -n 1 results.jsonl | jq .line); "
      "tail -n +$((last + 1)) records.list | \"$DAXL\" verify-batch --json --first-line $((last + 1)) >> "
      "results.jsonl; cat results.jsonl");
  EXPECT_EQ(resumed.out, whole.out);
}

// Ctrl-C ends the run at once, by the signal (status 130 in a shell), with
// every line written whole; a request that waits on a silent server would
// otherwise hold the run for 15 seconds.
TEST(VerifyBatch, InterruptedRunLeavesWholeLines) {
  const std::string folder = batch_folder("interrupt");
  const testing::TestServer server({{"/silent.txt", std::string("!silent")}});
  std::ofstream(folder + "/list") << "valid.txt\nwrong-key.txt\n" + server.url("/silent.txt") + "\nvalid.txt\n";
  const RunResult result =
      testing::run_shell("cd '" + folder +
                         "'\n"
                         // Job control: a command in the background would start with Ctrl-C ignored.
                         "set -m\n"
                         "\"$DAXL\" verify-batch --json list > out 2> err &\n"
                         "for _ in $(seq 200); do [ \"$(wc -l < out)\" -ge 2 ] && break; sleep 0.05; done\n"
                         "kill -INT $!; wait $!; echo \"status $?\"; cat out err");
  EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), "status 130\n");
  const std::string lines = result.out.substr(result.out.find('\n') + 1);
  EXPECT_TRUE(lines.starts_with("{" + VALID_CHECKS +
                                R"(,"line":1,"ok":true,"request":"valid.txt","status":"VALID"})"
                                "\n{"))
      << lines;
  EXPECT_TRUE(lines.ends_with(R"("request":"wrong-key.txt","status":"INVALID"})"
                              "\n"))
      << lines;
}

// Ctrl-C and SIGTERM end a run whose standard output nobody reads (a pager
// that stopped): the signal comes once the pipe is full, and the output holds
// whole lines only. A run that could not be stopped is killed after 30
// seconds (status 137).
TEST(VerifyBatch, SignalEndsARunWhoseOutputIsBlocked) {
  const std::string folder = batch_folder("blocked");
  std::string list;
  for (int i = 0; i < 5000; ++i) list += "valid.txt\n";
  std::ofstream(folder + "/list") << list;
  // Waits until the pipe on descriptor 3 holds most of what it can (whole
  // pieces of lines leave some of it free) and its writer has stopped; then
  // reads what it holds.
  const std::string until_full =
      "python3 -c 'import fcntl, struct, termios, time\nlast = -1\nfor _ in range(600):\n"
      "  held = struct.unpack(\"i\", fcntl.ioctl(3, termios.FIONREAD, bytes(4)))[0]\n"
      "  if held >= 32768 and held == last: break\n  last = held\n  time.sleep(0.1)'\n";
  const std::string drain =
      "python3 -c 'import os, sys\nos.set_blocking(3, False)\ntry:\n  while True:\n"
      "    sys.stdout.buffer.write(os.read(3, 65536))\nexcept BlockingIOError: pass'";
  for (const auto& [name, status] : {std::pair{"TERM", 143}, std::pair{"INT", 130}}) {
    const RunResult result = testing::run_shell("cd '" + folder + "'\nset -m\nrm -f out; mkfifo out; exec 3<> out\n" +
                                                "\"$DAXL\" verify-batch --json list > out &\n"
                                                "pid=$!\n" +
                                                until_full + "kill -" + name +
                                                " $pid\n"
                                                "(sleep 30; kill -KILL $pid) > /dev/null 2>&1 & dog=$!\n"
                                                "wait $pid; echo \"status $?\"; kill -- -$dog\n" +
                                                drain);
    const std::size_t first_end = result.out.find('\n');
    EXPECT_EQ(result.out.substr(0, first_end), "status " + std::to_string(status)) << name;
    const std::vector<std::string_view> lines = split_lines(std::string_view(result.out).substr(first_end + 1));
    EXPECT_GE(lines.size(), 100u) << name;
    EXPECT_LT(lines.size(), 5000u) << name;
    EXPECT_TRUE(result.out.ends_with("\n")) << name;
    for (std::size_t i = 0; i < lines.size(); ++i)
      ASSERT_EQ(lines[i], "{" + VALID_CHECKS + ",\"line\":" + std::to_string(i + 1) +
                              R"(,"ok":true,"request":"valid.txt","status":"VALID"})")
          << name;
  }
}

// On a terminal, the progress line shows the requests done of those read;
// Ctrl-C erases it and ends the run.
TEST(VerifyBatch, ProgressLineOnATerminalErasedByCtrlC) {
  const std::string folder = batch_folder("progress");
  const testing::TestServer server({{"/silent.txt", std::string("!silent")}});
  std::ofstream(folder + "/list") << "valid.txt\n" + server.url("/silent.txt") + "\n";
  const std::string run = testing::temp_file(
      "batch/progress/run.sh",
      "timeout --foreground --preserve-status -s INT 1.8 \"$1\" verify-batch list\necho \" status $?\"\n");
  const RunResult result =
      testing::run_shell("cd '" + folder + "' && script -qec \"stty cols 80; bash '" + run + "' '$DAXL'\" /dev/null");
  const std::size_t valid = result.out.find("VALID  valid.txt  " + SAMPLE_ID + "\r\n");
  ASSERT_NE(valid, std::string::npos) << result.out;
  const std::size_t line =
      result.out.find("\rverified 1 of 2 read: 1 VALID, 0 INVALID, 0 FAILED; waiting for line 2\x1b[K", valid);
  ASSERT_NE(line, std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\x1b[K\r\x1b[K status 130", line), std::string::npos) << result.out;
}

// Under a low limit on open files (ulimit -n 64) and with as many jobs as
// may be asked for, requests with an asset are all verified: fewer jobs run,
// as a note says, rather than requests failing for the want of a
// descriptor, blamed on their files. Under the usual limit, no note.
TEST(VerifyBatch, FewDescriptorsMeanFewerJobsNotFailedRequests) {
  const std::string folder = batch_folder("descriptors");
  std::string list, expected;
  for (int i = 0; i < 200; ++i) {
    list += R"({"record":"valid.txt","asset":"asset.bin"})"
            "\n";
    expected += R"(VALID  {"record":"valid.txt","asset":"asset.bin"}  )" + SAMPLE_ID + "\n";
  }
  const RunResult low = batch(folder, list, "--jobs 64", "ulimit -n 64; ");
  EXPECT_EQ(low.out, expected);
  EXPECT_EQ(low.status, 0);
  EXPECT_TRUE(low.err.starts_with("daxl: note: ")) << low.err;
  EXPECT_NE(low.err.find(" jobs at once, not 64: the limit on open files (ulimit -n) leaves too few for more\n"),
            std::string::npos)
      << low.err;
  EXPECT_TRUE(low.err.ends_with(summary(200, 0, 0) + note(200))) << low.err;

  const RunResult usual = batch(folder, list, "--jobs 64", "ulimit -S -n 1024; ");
  EXPECT_EQ(usual.out, expected);
  EXPECT_EQ(usual.err, summary(200, 0, 0) + note(200));
}

// With too few descriptors left for the HTTP client's wakeup (ulimit -n 5,
// with only the standard ones inherited: two more, for the batch's own
// wakeup and one socket), a URL given while another is being fetched cannot
// wake the fetches at once; it is fetched all the same, and the run ends
// with its summary.
TEST(VerifyBatch, NoDescriptorForTheWakeupStillEndsTheRun) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers need descriptors of their own: UBSan reads a vtable through a pipe";
#endif
  const std::string folder = batch_folder("no-wakeup");
  const std::string record = read_text(folder + "/valid.txt");
  const testing::TestServer server({{"/slow.txt", "!drip 0.1\n" + testing::http_response("200 OK", record)},
                                    {"/quick.txt", testing::http_response("200 OK", record)}});
  const RunResult result = testing::run_shell(
      "cd '" + folder + "' && { echo " + server.url("/slow.txt") + "; sleep 0.5; echo " + server.url("/quick.txt") +
      "; } | (for fd in /proc/$BASHPID/fd/*; do [ ${fd##*/} -le 2 ] || eval \"exec ${fd##*/}<&-\"; done; "
      "ulimit -n 5 && exec \"$DAXL\" verify-batch)");
  EXPECT_EQ(result.out, "INVALID  " + server.url("/slow.txt") + "  canonical FAIL\nINVALID  " +
                            server.url("/quick.txt") + "  canonical FAIL\n");
  EXPECT_TRUE(result.err.ends_with(summary(0, 2, 0))) << result.err;
  EXPECT_EQ(result.status, 1);
}

// A record signed with a fresh key whose canonical location is `canonical`,
// in line format.
std::string signed_record(const std::string& canonical) {
  static const testing::TestKey key = testing::make_test_key();
  return testing::signed_record_lines(canonical, key, "asset");
}

const testing::TestCa& test_ca() {
  static const testing::TestCa made = testing::make_test_ca("batch-ca");
  return made;
}

// URLs on one HTTPS server that keeps its HTTP/1.1 connections alive: records
// served at their canonical location, a redirect, a missing one and a slow
// one, mixed. The results come in the order of the list, and each request
// has a connection of its own: on one used again, a response the server sent
// unasked could pass for the next request's.
TEST(VerifyBatch, UrlsOnOneHttp1ServerEachHaveAConnection) {
  const testing::TestServer server({}, testing::issue_certificate(test_ca(), "batch-server", "IP:127.0.0.1"));
  const std::string id = *derive_daxl_id("model", "test-model", sha256("asset"));
  const std::string folder = batch_folder("urls");
  std::string list, expected;
  for (int i = 0; i < 24; ++i) {
    const std::string path = "/records/" + std::to_string(i) + ".txt";
    server.serve(path, "!keep-alive\n" + testing::http_response("200 OK", signed_record(server.url(path))));
    list += server.url(path) + "\n";
    expected += "VALID  " + server.url(path) + "  " + id + "\n";
  }
  const RunResult shared = batch(folder, list, "--cacert '" + test_ca().certificate + "'");
  EXPECT_EQ(shared.out, expected);
  EXPECT_EQ(shared.status, 0) << shared.err;
  const RunResult count =
      testing::run_program("curl", {"-s", "--cacert", test_ca().certificate, server.url("/-/connections")});
  EXPECT_EQ(std::stoi(count.out), 24);

  server.serve("/moved", "!keep-alive\n" + testing::redirect_response(301, server.url("/records/0.txt")));
  server.serve("/missing", "!keep-alive\n" + testing::http_response("404 Not Found", ""));
  server.serve("/slow.txt", "!drip 0.05\n" + testing::http_response("200 OK", signed_record(server.url("/slow.txt"))));
  const std::string mixed_list = server.url("/slow.txt") + "\nvalid.txt\n" + server.url("/moved") + "\n" +
                                 server.url("/missing") + "\n" + server.url("/records/1.txt") + "\n";
  const RunResult mixed = batch(folder, mixed_list, "--cacert '" + test_ca().certificate + "' --jobs 1");
  EXPECT_EQ(mixed.out, "VALID  " + server.url("/slow.txt") + "  " + id + "\nVALID  valid.txt  " + SAMPLE_ID +
                           "\nINVALID  " + server.url("/moved") + "  canonical FAIL\nFAILED  " +
                           server.url("/missing") + "  HTTP status 404 Not Found from " + server.url("/missing") +
                           "\nVALID  " + server.url("/records/1.txt") + "  " + id + "\n");
  EXPECT_EQ(mixed.status, 2);
}

// Over HTTP/2 (nginx, as scripts/setup installs it), URL requests to one
// host share its connections, no more than the first ones opened before it
// answered, and a status failure names the code alone: an HTTP/2 response
// has no reason phrase.
TEST(VerifyBatch, UrlsOverHttp2ShareOneConnection) {
  if (!testing::NginxServer::available()) GTEST_SKIP() << "nginx is not installed (scripts/setup installs it)";
  const testing::NginxServer server(testing::issue_certificate(test_ca(), "batch-nginx", "IP:127.0.0.1"));
  const std::string id = *derive_daxl_id("model", "test-model", sha256("asset"));
  std::string list, expected;
  for (int i = 0; i < 40; ++i) {
    const std::string path = "/records/" + std::to_string(i) + ".txt";
    server.serve(path, signed_record(server.url(path)));
    list += server.url(path) + "\n";
    expected += "VALID  " + server.url(path) + "  " + id + "\n";
  }
  list += server.url("/missing.txt") + "\n";
  expected += "FAILED  " + server.url("/missing.txt") + "  HTTP status 404 from " + server.url("/missing.txt") + "\n";
  const RunResult result = batch(batch_folder("http2"), list, "--cacert '" + test_ca().certificate + "'");
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(server.protocols(), "HTTP/2.0");
  EXPECT_GE(server.connections(), 1u);
  EXPECT_LE(server.connections(), static_cast<std::size_t>(FIRST_CONNECTIONS));
}

// verify-batch starts OpenSSL with the system's configuration, as verify-url
// does: a configuration that asks for TLS 1.3 refuses a TLS 1.2 server in a
// batch too, and lets the other through.
TEST(VerifyBatch, StricterOpenSslConfHoldsInABatch) {
  const testing::TestCa& ca = test_ca();
  testing::TlsIdentity newest = testing::issue_certificate(ca, "batch-server", "IP:127.0.0.1");
  testing::TlsIdentity tls12 = newest;
  tls12.only_version = "TLSv1_2";
  const std::string record = read_text(source_path("testdata/samples/valid.txt"));
  const testing::TestServer new_server({{"/r.txt", testing::http_response("200 OK", record)}}, newest);
  const testing::TestServer old_server({{"/r.txt", testing::http_response("200 OK", record)}}, tls12);
  const std::string folder = batch_folder("tls");
  const std::string conf =
      testing::temp_file("batch/tls/strict.cnf",
                         "openssl_conf = openssl_init\n[openssl_init]\nssl_conf = ssl_section\n[ssl_section]\n"
                         "system_default = system_default_section\n[system_default_section]\nMinProtocol = TLSv1.3\n");
  const std::string list = new_server.url("/r.txt") + "\n" + old_server.url("/r.txt") + "\n";
  const RunResult lenient = batch(folder, list, "--cacert '" + ca.certificate + "'");
  EXPECT_EQ(lenient.out, "INVALID  " + new_server.url("/r.txt") + "  canonical FAIL\nINVALID  " +
                             old_server.url("/r.txt") + "  canonical FAIL\n");
  const RunResult refused = batch(folder, list, "--cacert '" + ca.certificate + "'", "OPENSSL_CONF='" + conf + "' ");
  EXPECT_TRUE(refused.out.starts_with("INVALID  " + new_server.url("/r.txt") + "  canonical FAIL\nFAILED  " +
                                      old_server.url("/r.txt") + "  "))
      << refused.out;
  EXPECT_NE(refused.out.find("protocol version"), std::string::npos) << refused.out;
  EXPECT_EQ(refused.status, 2);
}

}  // namespace
}  // namespace daxl::cli
