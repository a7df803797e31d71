// "verify-url" end to end: an installed copy of the program, whose trusted-root
// file is a throw-away test CA, against servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>

#include "daxl/core/digest.hpp"
#include "daxl/testing/environment.hpp"
#include "daxl/testing/installed.hpp"
#include "daxl/testing/run.hpp"
#include "daxl/testing/signer.hpp"
#include "daxl/testing/test_pki.hpp"
#include "daxl/testing/test_server.hpp"

namespace daxl::cli {
namespace {

using testing::http_response;
using testing::redirect_response;
using testing::RunResult;
using testing::TestServer;

const std::string ASSET = "model weights";
const std::string RECORD_PATH = "/.well-known/daxl.txt";

const testing::TestCa& ca() {
  static const testing::TestCa made = testing::make_test_ca("verify-url-ca");
  return made;
}

const testing::TlsIdentity& localhost_identity() {
  static const testing::TlsIdentity made = testing::issue_certificate(ca(), "verify-url-server", "IP:127.0.0.1");
  return made;
}

const testing::TestKey& key() {
  static const testing::TestKey made = testing::make_test_key();
  return made;
}

RunResult verify_url(const std::vector<std::string>& args) {
  static const std::string program = testing::install_daxl("verify-url-prefix", ca().certificate);
  std::vector<std::string> all = {"verify-url"};
  all.insert(all.end(), args.begin(), args.end());
  return testing::run_program(program, all);
}

// A record signed with the test key whose canonical location is `canonical`,
// in line format.
std::string signed_record(const std::string& canonical) {
  const std::string digest = sha256(ASSET);
  const FieldMap fields = testing::sign_record(
      {
          {"version", "DAXL-1"},
          {"canonical", canonical},
          {"publisher", "Test Publisher"},
          {"asset-type", "model"},
          {"asset-id", "test-model"},
          {"asset-sha256", digest},
          {"daxl-id", *derive_daxl_id("model", "test-model", digest)},
          {"evidence", "offline"},
      },
      key());
  std::string text;
  for (const auto& [name, value] : fields) text += name + ": " + value + "\n";
  return http_response("200 OK", text, "Content-Type: application/json\r\n");
}

// The text report of a record whose checks pass apart from `canonical`.
std::string report(const std::string& canonical) {
  return std::string("DAXL verification: ") + (canonical == "pass" ? "VALID" : "INVALID") +
         "\n  format       pass\n  signature    pass\n  daxl-id      pass\n  canonical    " + canonical +
         "\n  asset        not checked\n  record       " + *derive_daxl_id("model", "test-model", sha256(ASSET)) + "\n";
}

TEST(VerifyUrl, RecordServedAtItsCanonicalUrlIsValid) {
  const TestServer server({}, localhost_identity());
  server.serve(RECORD_PATH, signed_record(server.url(RECORD_PATH)));
  const RunResult text = verify_url({server.url(RECORD_PATH)});
  EXPECT_EQ(text.out, report("pass"));
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(text.status, 0);

  const RunResult json = verify_url({server.url(RECORD_PATH), "--json"});
  EXPECT_NE(json.out.find("\"canonical\": true,"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"ok\": true\n"), std::string::npos) << json.out;
  EXPECT_EQ(json.status, 0);
}

TEST(VerifyUrl, RecordServedElsewhereFailsItsCanonicalCheck) {
  const TestServer server(
      {{"/daxl.txt", http_response("200 OK", testing::read_text(testing::source_path("testdata/samples/valid.txt")))}},
      localhost_identity());
  server.serve("/other/path.txt", signed_record(server.url(RECORD_PATH)));

  // A good signature does not make up for another host...
  std::string expected = testing::read_text(testing::source_path("testdata/samples/valid.txt.verify.out"));
  expected.replace(expected.find("VALID"), 5, "INVALID");
  expected.replace(expected.find("canonical    not checked"), 24, "canonical    FAIL");
  const RunResult host = verify_url({server.url("/daxl.txt")});
  EXPECT_EQ(host.out, expected);
  EXPECT_EQ(host.status, 1);
  // ...or another path on the same host.
  const RunResult path = verify_url({server.url("/other/path.txt")});
  EXPECT_EQ(path.out, report("FAIL"));
  EXPECT_EQ(path.status, 1);
}

TEST(VerifyUrl, RedirectedRecordIsComparedWithTheTypedUrl) {
  const TestServer server(
      {{"/typed", redirect_response(302, "/moved/here")}, {"/names-target", redirect_response(301, "/moved/there")}},
      localhost_identity());
  server.serve("/moved/here", signed_record(server.url("/typed")));
  server.serve("/moved/there", signed_record(server.url("/moved/there")));
  const RunResult typed = verify_url({server.url("/typed")});
  EXPECT_EQ(typed.out, report("pass"));
  EXPECT_EQ(typed.status, 0);
  const RunResult target = verify_url({server.url("/names-target")});
  EXPECT_EQ(target.out, report("FAIL"));
  EXPECT_EQ(target.status, 1);
}

TEST(VerifyUrl, FetchFailuresEndWithStatusTwoBeforeAnyReport) {
  std::map<std::string, std::string> responses = {
      {"/loop", redirect_response(302, "/loop")},
      {"/missing", http_response("404 Not Found", "nothing here\n")},
      {"/latin1", http_response("200 OK", "Version: DAXL-1\nPublisher: Caf\xe9\n")},
      {"/short", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\nVersion: DAXL-1\n"},
      {"/unfinished", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nVersion: DAXL-1\n\r\n"},
      {"/reset", "!reset\nHTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\nVersion: DAXL-1\n"},
      {"/endless-header", "!repeat 0\nHTTP/1.1 200 OK\r\nX-Filler: " + std::string(1024, 'x') + "\r\n"},
      {"/endless-body", "!repeat 0\nHTTP/1.1 200 OK\r\n\r\n" + std::string(64 * 1024 - 1, 'a') + "\n"},
      // Server text that would drive the terminal or reorder what is shown.
      {"/reason",
       "HTTP/1.1 403 No\x1b]0;owned\x07 \xc2\x9b"
       "2J \xe2\x80\xae"
       "KO\r\nContent-Length: 0\r\n\r\n"},
      {"/location", redirect_response(302, "\x1b]52;c;eA==\x07")},
  };
  for (int step = 0; step <= 11; ++step) {
    responses["/chain" + std::to_string(step)] = redirect_response(307, "/chain" + std::to_string(step + 1));
  }
  const TestServer plain(responses);
  const TestServer secure({}, localhost_identity());
  secure.serve("/down", redirect_response(301, plain.url("/record.txt")));
  const testing::TestCa stranger = testing::make_test_ca("verify-url-stranger");
  const TestServer foreign({}, testing::issue_certificate(stranger, "verify-url-foreign", "IP:127.0.0.1"));
  const TestServer misnamed({}, testing::issue_certificate(ca(), "verify-url-misnamed", "DNS:records.example"));

  const std::pair<std::string, std::string> cases[] = {
      {plain.url("/loop"), "redirect loop: more than 4 redirects to " + plain.url("/loop") + "\n"},
      {plain.url("/chain0"), "too many redirects: more than 10, the last from " + plain.url("/chain10") + "\n"},
      {plain.url("/missing"), "HTTP status 404 Not Found from " + plain.url("/missing") + "\n"},
      {plain.url("/latin1"), "response body from " + plain.url("/latin1") + ": invalid UTF-8 at byte 30\n"},
      {plain.url("/short"), "cannot fetch " + plain.url("/short") + ": "},
      {plain.url("/unfinished"), "cannot fetch " + plain.url("/unfinished") + ": "},
      {plain.url("/reset"), "cannot fetch " + plain.url("/reset") + ": "},
      {plain.url("/endless-header"),
       "response header from " + plain.url("/endless-header") + " is larger than 64 KiB\n"},
      {plain.url("/endless-body"), "response body from " + plain.url("/endless-body") +
                                       " is larger than 1 MiB (1048576 bytes), the most a record may have\n"},
      {secure.url("/down"), "refused redirect from " + secure.url("/down") + " to " + plain.url("/record.txt") +
                                ": it leaves https for plain http\n"},
      {foreign.url(RECORD_PATH), "cannot fetch " + foreign.url(RECORD_PATH) +
                                     ": SSL certificate problem: unable to get local issuer certificate\n"},
      {misnamed.url(RECORD_PATH), "cannot fetch " + misnamed.url(RECORD_PATH) +
                                      ": SSL: no alternative certificate subject name matches target host name"},
      {"127.0.0.1" + RECORD_PATH, "URL without a scheme: \"127.0.0.1" + RECORD_PATH + "\""},
      {"file:///etc/hostname", "unsupported URL scheme \"file\" in \"file:///etc/hostname\""},
      {plain.url("/reason"), "HTTP status 403 No?]0;owned? ?2J ?KO from " + plain.url("/reason") + "\n"},
      {plain.url("/location"), "unusable redirect target \"?]52;c;eA==?\" from " + plain.url("/location") + "\n"},
  };
  for (const auto& [url, failure] : cases) {
    const RunResult result = verify_url({url});
    EXPECT_EQ(result.status, 2) << url;
    EXPECT_EQ(result.out, "") << url;
    EXPECT_TRUE(result.err.starts_with("daxl: " + failure)) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

TEST(VerifyUrl, UserInformationIsNeitherNeededNorShown) {
  // The canonical check ignores user information; messages hide it.
  const TestServer server({}, localhost_identity());
  server.serve(RECORD_PATH, signed_record(server.url(RECORD_PATH)));
  const std::string with_user = "https://alice:s3cret@127.0.0.1:" + std::to_string(server.port());
  const RunResult valid = verify_url({with_user + RECORD_PATH});
  EXPECT_EQ(valid.out, report("pass"));
  EXPECT_EQ(valid.status, 0);
  const RunResult missing = verify_url({with_user + "/missing"});
  EXPECT_EQ(missing.err, "daxl: HTTP status 404 Not Found from https://***@127.0.0.1:" + std::to_string(server.port()) +
                             "/missing\n");
  EXPECT_EQ(missing.status, 2);
}

TEST(VerifyUrl, TlsFloorHoldsWhateverOpenSslConfAllows) {
  // A system configuration that would take suites without encryption or
  // without authentication at security level 0.
  const std::string permissive =
      testing::temp_file("verify-url-openssl/permissive.cnf",
                         "openssl_conf = openssl_init\n[openssl_init]\nssl_conf = ssl_section\n[ssl_section]\n"
                         "system_default = system_default_section\n[system_default_section]\n"
                         "CipherString = ALL:eNULL:@SECLEVEL=0\n");
  const testing::EnvironmentOverride environment({{"OPENSSL_CONF", permissive}, {"no_proxy", ""}});
  testing::TlsIdentity null_cipher = localhost_identity();
  null_cipher.tls12_ciphers = "ECDHE-ECDSA-NULL-SHA:@SECLEVEL=0";
  // libcurl's own certificate check refuses an anonymous server as well.
  testing::TlsIdentity anonymous = localhost_identity();
  anonymous.tls12_ciphers = "AECDH-AES128-SHA:@SECLEVEL=0";
  const TestServer ordinary({}, localhost_identity());
  const TestServer without_encryption({}, null_cipher);
  const TestServer without_authentication({}, anonymous);
  // As proxies they answer for records.example (never resolved here).
  const std::string proxied = "http://records.example/proxied.txt";
  for (const TestServer* server : {&ordinary, &without_encryption, &without_authentication}) {
    server->serve(RECORD_PATH, signed_record(server->url(RECORD_PATH)));
    server->serve("/proxied.txt", signed_record(proxied));
  }

  const RunResult valid = verify_url({ordinary.url(RECORD_PATH)});
  EXPECT_EQ(valid.out, report("pass"));
  EXPECT_EQ(valid.status, 0);
  for (const TestServer* server : {&without_encryption, &without_authentication}) {
    const RunResult refused = verify_url({server->url(RECORD_PATH)});
    EXPECT_TRUE(refused.err.starts_with("daxl: cannot fetch " + server->url(RECORD_PATH) + ": ")) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.status, 2);
  }

  // The same floor for the TLS to an HTTPS proxy.
  {
    const testing::EnvironmentOverride proxy({{"http_proxy", ordinary.url("")}});
    const RunResult through = verify_url({proxied});
    EXPECT_EQ(through.out, report("pass"));
    EXPECT_EQ(through.status, 0);
  }
  for (const TestServer* server : {&without_encryption, &without_authentication}) {
    const testing::EnvironmentOverride proxy({{"http_proxy", server->url("")}});
    const RunResult refused = verify_url({proxied});
    EXPECT_TRUE(refused.err.starts_with("daxl: cannot fetch " + proxied + ": ")) << refused.err;
    EXPECT_EQ(refused.status, 2);
  }
}

TEST(VerifyUrlSlow, ServerThatNeverAnswersTimesOutAfterFifteenSeconds) {
  const TestServer server({{RECORD_PATH, "!silent"}});
  const RunResult result = verify_url({server.url(RECORD_PATH)});
  EXPECT_EQ(result.err, "daxl: timed out: no data for 15 seconds from " + server.url(RECORD_PATH) + "\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 2);
}

TEST(VerifyUrl, PinnedKeyAndAssetAreCheckedWithTheFetchedRecord) {
  const TestServer server({}, localhost_identity());
  server.serve(RECORD_PATH, signed_record(server.url(RECORD_PATH)));
  const std::string public_key = testing::encode_base64(key().public_key);
  const std::string asset = testing::temp_file("verify-url-asset.bin", ASSET);
  const std::string other_asset = testing::temp_file("verify-url-other.bin", ASSET + ".");

  std::string expected = report("pass");
  expected.replace(expected.find("asset        not checked"), 24, "asset        pass\n  key          pass");
  const RunResult both = verify_url({server.url(RECORD_PATH), "--key", public_key, "--asset", asset});
  EXPECT_EQ(both.out, expected);
  EXPECT_EQ(both.status, 0);

  const RunResult other = verify_url({server.url(RECORD_PATH), "--asset", other_asset});
  EXPECT_NE(other.out.find("  asset        FAIL\n"), std::string::npos) << other.out;
  EXPECT_EQ(other.status, 1);

  // The key is resolved before anything is fetched.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + RECORD_PATH;
  const RunResult bad_key = verify_url({nowhere, "--key", "not-a-key"});
  EXPECT_TRUE(bad_key.err.starts_with("daxl: --key: ")) << bad_key.err;
  EXPECT_EQ(bad_key.status, 2);
}

}  // namespace
}  // namespace daxl::cli

namespace daxl::cli {
namespace {

// The program as built trusts the public web's roots only; --cacert trusts
// the certificates of a file instead.
RunResult built_verify_url(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"verify-url"};
  all.insert(all.end(), args.begin(), args.end());
  return testing::run_daxl(all);
}

TEST(VerifyUrl, CaFileReplacesTheBuiltInRoots) {
  const TestServer server({}, localhost_identity());
  server.serve(RECORD_PATH, signed_record(server.url(RECORD_PATH)));
  const std::string url = server.url(RECORD_PATH);
  const testing::TestCa stranger = testing::make_test_ca("verify-url-cacert-stranger");

  const RunResult trusted = built_verify_url({url, "--cacert", ca().certificate});
  EXPECT_EQ(trusted.out, report("pass")) << trusted.err;
  EXPECT_EQ(trusted.status, 0);
  const RunResult builtin = built_verify_url({url});
  EXPECT_NE(builtin.err.find("SSL certificate problem"), std::string::npos) << builtin.err;
  const RunResult other = built_verify_url({url, "--cacert", stranger.certificate});
  EXPECT_NE(other.err.find("SSL certificate problem"), std::string::npos) << other.err;

  // Unusable files end the run before anything is fetched: the URL names a
  // port where nothing listens, so a fetch would fail otherwise.
  const std::string nowhere = "https://127.0.0.1:" + std::to_string(testing::closed_port()) + RECORD_PATH;
  const std::string huge = testing::temp_file("cacert/huge.pem", "");
  std::filesystem::resize_file(huge, 16 * 1024 * 1024 + 1);
  const std::pair<std::string, std::string> unusable[] = {
      {"/nonexistent/ca.pem", "daxl: cannot read '/nonexistent/ca.pem': No such file or directory\n"},
      {testing::temp_file("cacert/none.pem", "# no certificate here\n"), "holds no PEM certificate\n"},
      {huge, "is larger than 16 MiB (16777216 bytes), the most a certificate file may have\n"},
  };
  for (const auto& [file, message] : unusable) {
    const RunResult result = built_verify_url({nowhere, "--cacert", file});
    EXPECT_EQ(result.status, 2) << file;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.ends_with(message)) << result.err;
  }
}

TEST(VerifyUrl, VerboseReportNamesTheUrlTypedAndTheOneFetched) {
  const TestServer server({}, localhost_identity());
  server.serve(RECORD_PATH, signed_record(server.url(RECORD_PATH)));
  server.serve("/moved", redirect_response(302, server.url(RECORD_PATH)));
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  const RunResult result = verify_url({"https://alice:s3cret@" + host + "/moved", "-v"});
  EXPECT_EQ(result.status, 1) << result.err;  // the record names where it is, not /moved
  EXPECT_NE(result.out.find("\n  url                https://***@" + host +
                            "/moved\n"
                            "  fetched from       https://" +
                            host + RECORD_PATH + "\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\n  canonical    the record's location is \"" + host + RECORD_PATH +
                            "\", the URL's is \"" + host + "/moved\"\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace daxl::cli
