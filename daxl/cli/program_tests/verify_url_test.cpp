// "verify-url" end to end: an installed copy of the program, whose trusted-root
// file is a throw-away test CA, against servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "daxl/cli/net/trusted_roots.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/json_string.hpp"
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

// The lines of a record signed with the test key whose canonical location is
// `canonical`.
std::string signed_lines(const std::string& canonical) { return testing::signed_record_lines(canonical, key(), ASSET); }

// A response carrying that record in line format.
std::string signed_record(const std::string& canonical) {
  return http_response("200 OK", signed_lines(canonical), "Content-Type: application/json\r\n");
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
  EXPECT_EQ(text.err,
            "daxl: note: VALID says this record is intact, not who signed it; pin the publisher's key with --key\n");
  EXPECT_EQ(text.status, 0);

  // The content type never turns a record into a failure, nor does markup
  // around it.
  server.serve("/as-html", http_response("200 OK", "<pre>\n" + signed_lines(server.url("/as-html")) + "</pre>\n",
                                         "Content-Type: text/html\r\n"));
  const RunResult as_html = verify_url({server.url("/as-html"), "-v"});
  EXPECT_EQ(as_html.status, 0) << as_html.out << as_html.err;

  const RunResult json = verify_url({server.url(RECORD_PATH), "--json"});
  EXPECT_NE(json.out.find("\"canonical\": true,"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"ok\": true\n"), std::string::npos) << json.out;
  EXPECT_EQ(json.status, 0);
}

// The same record published as a JSON object, as inspect's "fields" give it.
TEST(VerifyUrl, JsonRecordIsReadAsJson) {
  const TestServer server({}, localhost_identity());
  std::string object;
  std::istringstream lines(signed_lines(server.url("/daxl.json")));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(": ");
    object += (object.empty() ? "\n{\n  " : ",\n  ") + json_string(line.substr(0, colon)) + ": " +
              json_string(line.substr(colon + 2));
  }
  server.serve("/daxl.json", http_response("200 OK", object + "\n}\n", "Content-Type: text/plain\r\n"));
  const RunResult json = verify_url({server.url("/daxl.json")});
  EXPECT_EQ(json.out, report("pass")) << json.err;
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

// A server that answers 503 once, asking to wait a second: without
// --retries the fetch fails as it always did; with --retries 1 the record is
// verified at the second attempt.
TEST(VerifyUrl, RetriesTryATransientFailureAgain) {
  const TestServer server({}, localhost_identity());
  for (const std::string path : {"/once", "/once-retried"}) {
    server.serve(path, "!sequence\n" + http_response("503 Service Unavailable", "", "Retry-After: 1\r\n") + "!next\n" +
                           signed_record(server.url(path)));
  }
  const RunResult once = verify_url({server.url("/once")});
  EXPECT_EQ(once.out, "");
  EXPECT_EQ(once.err, "daxl: HTTP status 503 Service Unavailable from " + server.url("/once") + "\n");
  EXPECT_EQ(once.status, 2);
  const RunResult retried = verify_url({server.url("/once-retried"), "--retries", "1"});
  EXPECT_EQ(retried.out, report("pass")) << retried.err;
  EXPECT_EQ(retried.status, 0);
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
      {"/page", http_response("200 OK", "\n <!DOCTYPE html>\n<html><body>Moved: see /records</body></html>\n",
                              "Content-Type: text/html\r\n")},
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
  const TestServer expired({}, testing::issue_certificate(ca(), "verify-url-expired", "IP:127.0.0.1", -1));

  const std::pair<std::string, std::string> cases[] = {
      {plain.url("/loop"), "redirect loop: more than 4 redirects to " + plain.url("/loop") + "\n"},
      {plain.url("/chain0"), "too many redirects: more than 10, the last from " + plain.url("/chain10") + "\n"},
      {plain.url("/missing"), "HTTP status 404 Not Found from " + plain.url("/missing") + "\n"},
      {plain.url("/latin1"), "response body from " + plain.url("/latin1") +
                                 ": invalid UTF-8 at byte 30; if it is the asset, give the URL of its record instead "
                                 "and the downloaded asset with --asset\n"},
      {plain.url("/short"), "cannot fetch " + plain.url("/short") + ": "},
      {plain.url("/unfinished"), "cannot fetch " + plain.url("/unfinished") + ": "},
      {plain.url("/reset"), "cannot fetch " + plain.url("/reset") + ": "},
      {plain.url("/endless-header"),
       "response header from " + plain.url("/endless-header") + " is larger than 64 KiB\n"},
      {plain.url("/endless-body"), "response body from " + plain.url("/endless-body") +
                                       " is larger than 1 MiB (1048576 bytes), the most a record may have\n"},
      {secure.url("/down"), "refused redirect from " + secure.url("/down") + " to " + plain.url("/record.txt") +
                                ": it leaves https for plain http\n"},
      // A refused certificate says whom daxl trusts and what --cacert is for.
      {foreign.url(RECORD_PATH), "cannot fetch " + foreign.url(RECORD_PATH) +
                                     ": SSL certificate problem: unable to get local issuer certificate (daxl "
                                     "trusts only its own root certificates; --cacert FILE trusts another authority, "
                                     "such as a private one, instead)\n"},
      {misnamed.url(RECORD_PATH), "cannot fetch " + misnamed.url(RECORD_PATH) +
                                      ": SSL: no alternative certificate subject name matches target host name "
                                      "'127.0.0.1' (the certificate is for another host name)\n"},
      {expired.url(RECORD_PATH), "cannot fetch " + expired.url(RECORD_PATH) +
                                     ": SSL certificate problem: certificate has expired (the certificate is out of "
                                     "date, or this machine's clock is wrong)\n"},
      {plain.url("/page"), plain.url("/page") + " returned an HTML page, not a record\n"},
      {"127.0.0.1" + RECORD_PATH,
       "not a URL: \"127.0.0.1" + RECORD_PATH + "\"; give the record's URL, beginning with https://\n"},
      {"localhost:8443" + RECORD_PATH,
       "not a URL: \"localhost:8443" + RECORD_PATH + "\"; give the record's URL, beginning with https://\n"},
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

// Servers answer for it as proxies; it is never resolved here.
const std::string PROXIED = "http://records.example/proxied.txt";

// Serves the record at RECORD_PATH, and for PROXIED as a proxy.
void serve_records(const TestServer& server) {
  server.serve(RECORD_PATH, signed_record(server.url(RECORD_PATH)));
  server.serve("/proxied.txt", signed_record(PROXIED));
}

// An OpenSSL configuration file whose system defaults, for every TLS
// context, are `settings` (lines such as "MinProtocol = TLSv1.3\n").
std::string openssl_conf(const std::string& name, const std::string& settings) {
  return testing::temp_file("verify-url-openssl/" + name + ".cnf",
                            "openssl_conf = openssl_init\n[openssl_init]\nssl_conf = ssl_section\n[ssl_section]\n"
                            "system_default = system_default_section\n[system_default_section]\n" +
                                settings);
}

// The record's URL on `server`, or PROXIED when it serves as a proxy.
std::string served_url(const TestServer& server, bool as_proxy) { return as_proxy ? PROXIED : server.url(RECORD_PATH); }

// The verify-url run for the record on `server`, directly or through it as a
// proxy.
RunResult verify_served(const TestServer& server, bool as_proxy, const std::vector<std::string>& options = {}) {
  const testing::EnvironmentOverride proxy({{"http_proxy", as_proxy ? server.url("") : ""}, {"no_proxy", ""}});
  std::vector<std::string> args = {served_url(server, as_proxy)};
  args.insert(args.end(), options.begin(), options.end());
  return verify_url(args);
}

void expect_valid(const RunResult& result) {
  EXPECT_EQ(result.out, report("pass")) << result.err;
  EXPECT_EQ(result.status, 0);
}

// `problem` is how the reason after the URL begins.
void expect_refused(const RunResult& result, const std::string& url, const std::string& problem = "") {
  EXPECT_TRUE(result.err.starts_with("daxl: cannot fetch " + url + ": " + problem)) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 2);
}

TEST(VerifyUrl, TlsFloorHoldsWhateverOpenSslConfAllows) {
  // A system configuration that would take TLS 1.0 and suites without
  // encryption or without authentication at security level 0.
  const testing::EnvironmentOverride environment(
      {{"OPENSSL_CONF", openssl_conf("permissive", "MinProtocol = TLSv1\nCipherString = ALL:eNULL:@SECLEVEL=0\n")}});
  testing::TlsIdentity null_cipher = localhost_identity();
  null_cipher.tls12_ciphers = "ECDHE-ECDSA-NULL-SHA:@SECLEVEL=0";
  // libcurl's own certificate check refuses an anonymous server as well.
  testing::TlsIdentity anonymous = localhost_identity();
  anonymous.tls12_ciphers = "AECDH-AES128-SHA:@SECLEVEL=0";
  testing::TlsIdentity tls11 = localhost_identity();
  tls11.tls12_ciphers = "DEFAULT:@SECLEVEL=0";
  tls11.only_version = "TLSv1_1";
  const TestServer ordinary({}, localhost_identity());
  const TestServer without_encryption({}, null_cipher);
  const TestServer without_authentication({}, anonymous);
  const TestServer old_version({}, tls11);
  const TestServer* const servers[] = {&ordinary, &without_encryption, &without_authentication, &old_version};
  for (const TestServer* server : servers) serve_records(*server);
  // The same floor for the TLS to an HTTPS proxy.
  for (const bool as_proxy : {false, true}) {
    for (const TestServer* server : servers) {
      SCOPED_TRACE(server->url("") + (as_proxy ? " as a proxy" : ""));
      const RunResult result = verify_served(*server, as_proxy);
      if (server == &ordinary) {
        expect_valid(result);
      } else {
        expect_refused(result, served_url(*server, as_proxy));
      }
    }
  }
}

// The floor only raises: libcurl is given no lowest version of its own, so a
// system configuration stricter than TLS 1.2 stays in force.
TEST(VerifyUrl, StricterOpenSslConfStaysInForce) {
  testing::TlsIdentity tls12 = localhost_identity();
  tls12.only_version = "TLSv1_2";
  const TestServer newest({}, localhost_identity());
  const TestServer older({}, tls12);
  serve_records(newest);
  serve_records(older);
  const struct {
    std::string settings;
    bool tls12_accepted;
  } cases[] = {
      {"", true},  // OpenSSL's own defaults
      {"MinProtocol = TLSv1.2\n", true},
      {"MinProtocol = TLSv1.3\n", false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const testing::EnvironmentOverride environment(
        {{"OPENSSL_CONF", openssl_conf("minimum-" + std::to_string(i), cases[i].settings)}});
    for (const bool as_proxy : {false, true}) {
      SCOPED_TRACE(cases[i].settings + (as_proxy ? " through a proxy" : ""));
      expect_valid(verify_served(newest, as_proxy));
      const RunResult result = verify_served(older, as_proxy);
      if (cases[i].tls12_accepted) {
        expect_valid(result);
      } else {
        expect_refused(result, served_url(older, as_proxy));
      }
    }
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

std::string quoted(const std::string& word) { return "'" + word + "'"; }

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

  const RunResult builtin = built_verify_url({url});
  EXPECT_NE(builtin.err.find("SSL certificate problem"), std::string::npos) << builtin.err;
  const RunResult other = built_verify_url({url, "--cacert", stranger.certificate});
  EXPECT_NE(other.err.find("SSL certificate problem"), std::string::npos) << other.err;

  // The file is read once, so a pipe serves as well as a regular file: a
  // process substitution, and a FIFO that one writer fills once, where a
  // second open would wait for ever (`timeout` ends such a wait, and the
  // writer's when nothing reads).
  const std::string fifo = testing::temp_file("cacert/ca.fifo", "");
  std::filesystem::remove(fifo);
  const std::pair<std::string, std::string> readable[] = {
      {"", quoted(ca().certificate)},
      {"", "<(cat " + quoted(ca().certificate) + ")"},
      {"mkfifo " + quoted(fifo) + "\n(timeout 20 sh -c 'cat \"$0\" > \"$1\"' " + quoted(ca().certificate) + " " +
           quoted(fifo) + " >/dev/null 2>&1 &)\n",
       quoted(fifo)},
  };
  for (const auto& [setup, file] : readable) {
    const RunResult trusted =
        testing::run_shell(setup + "timeout 20 \"$DAXL\" verify-url " + quoted(url) + " --cacert " + file);
    EXPECT_EQ(trusted.out, report("pass")) << file << ": " << trusted.err;
    EXPECT_EQ(trusted.status, 0) << file;
  }

  // Unusable files end the run before anything is fetched: the URL names a
  // port where nothing listens, so a fetch would fail otherwise. A pipe has
  // no size to check ahead, so its bound holds as it is read.
  const std::string nowhere = "https://127.0.0.1:" + std::to_string(testing::closed_port()) + RECORD_PATH;
  const std::string huge = testing::temp_file("cacert/huge.pem", "");
  std::filesystem::resize_file(huge, MAX_CA_FILE_BYTES + 1);
  const std::string over_bound = "is larger than 16 MiB (16777216 bytes), the most a certificate file may have\n";
  const std::pair<std::string, std::string> unusable[] = {
      {"/nonexistent/ca.pem", "daxl: cannot read '/nonexistent/ca.pem': No such file or directory\n"},
      {quoted(testing::temp_file("cacert/none.pem", "# no certificate here\n")), "holds no PEM certificate\n"},
      {"<(echo '# no certificate here')", "holds no PEM certificate\n"},
      {quoted(huge), over_bound},
      {"<(head -c " + std::to_string(MAX_CA_FILE_BYTES + 1) + " /dev/zero)", over_bound},
  };
  static_assert(MAX_CA_FILE_BYTES == 16 * 1024 * 1024);
  for (const auto& [file, message] : unusable) {
    const RunResult result = testing::run_shell("\"$DAXL\" verify-url " + quoted(nowhere) + " --cacert " + file);
    EXPECT_EQ(result.status, 2) << file;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.ends_with(message)) << result.err;
  }
}

// Under --cacert its certificates are all that TLS trusts, for the server
// and an HTTPS proxy: no certificate directory lends trust, neither the
// program's own (the installed copy's trusts the test CA) nor one that the
// environment names.
TEST(VerifyUrl, CaFileIsAllThatIsTrusted) {
  const TestServer server({}, localhost_identity());
  serve_records(server);
  const testing::TestCa stranger = testing::make_test_ca("verify-url-cacert-only-stranger");
  const testing::EnvironmentOverride environment(
      {{"SSL_CERT_DIR", testing::hashed_directory(ca())}, {"SSL_CERT_FILE", ca().certificate}});
  for (const bool as_proxy : {false, true}) {
    SCOPED_TRACE(as_proxy ? "through a proxy" : "direct");
    expect_valid(verify_served(server, as_proxy));
    expect_valid(verify_served(server, as_proxy, {"--cacert", ca().certificate}));
    expect_refused(verify_served(server, as_proxy, {"--cacert", stranger.certificate}), served_url(server, as_proxy),
                   "SSL certificate problem: unable to get local issuer certificate (daxl trusts only the "
                   "certificates of the --cacert file here)\n");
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
