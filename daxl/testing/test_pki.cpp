/*
 * Builds a throw-away certificate authority and server certificates by running the openssl
 * command-line tool with a generated config, writing each result beside its own config file.
 * make_test_ca self-signs a P-256 authority, and issue_certificate makes a key and signing request
 * and then has that authority sign it with the server extensions. hashed_directory runs
 * scripts/hash-roots to lay the CA certificate out beside it. Any nonzero openssl or script exit
 * becomes std::runtime_error carrying the tool's error output.
 */
#include "daxl/testing/test_pki.hpp"

#include <stdexcept>
#include <vector>

#include "daxl/testing/run.hpp"

namespace daxl::testing {
namespace {

// Extensions written out so that the result does not depend on the system's
// openssl.cnf.
std::string config(const std::string& subject_alt_name) {
  // The [name] section stays empty because every call passes -subj. One file serves both req,
  // through [authority], and x509 -extfile, through [server], and the subject alternative name is
  // spliced in verbatim as the last line.
  return "[req]\ndistinguished_name = name\n[name]\n"
         "[authority]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
         "subjectKeyIdentifier = hash\n"
         "[server]\nbasicConstraints = critical,CA:FALSE\nkeyUsage = critical,digitalSignature\n"
         "extendedKeyUsage = serverAuth\nauthorityKeyIdentifier = keyid\nsubjectAltName = " +
         subject_alt_name + "\n";
}

void openssl(const std::vector<std::string>& args) {
  const RunResult result = run_program("openssl", args);
  if (result.status != 0) throw std::runtime_error("openssl " + args.front() + " failed: " + result.err);
}

// -nodes leaves the private key unencrypted, so later steps and the test server can read it
// without a passphrase.
const std::vector<std::string> NEW_KEY = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};

}  // namespace

TestCa make_test_ca(const std::string& name) {
  const std::string settings = temp_file(name + "/openssl.cnf", config("IP:127.0.0.1"));
  // The trailing slash is kept, so "/tmp/t/ca/openssl.cnf" gives "/tmp/t/ca/". With no slash,
  // rfind's npos plus one wraps to 0 and the directory is empty.
  const std::string directory = settings.substr(0, settings.rfind('/') + 1);
  const TestCa ca{directory + "ca.pem", directory + "ca.key"};
  std::vector<std::string> args = {"req",       "-x509", "-config",     settings,      "-extensions",
                                   "authority", "-subj", "/CN=" + name, "-days",       "2",
                                   "-keyout",   ca.key,  "-out",        ca.certificate};
  args.insert(args.end(), NEW_KEY.begin(), NEW_KEY.end());
  openssl(args);
  return ca;
}

TlsIdentity issue_certificate(const TestCa& ca, const std::string& name, const std::string& subject_alt_name,
                              int days) {
  const std::string settings = temp_file(name + "/openssl.cnf", config(subject_alt_name));
  const std::string directory = settings.substr(0, settings.rfind('/') + 1);
  // The cipher and version fields stay empty, so tls_arguments adds neither option and the server
  // keeps its defaults.
  const TlsIdentity identity{directory + "server.pem", directory + "server.key", "", ""};
  const std::string request = directory + "server.csr";
  std::vector<std::string> args = {"req",         "-new",    "-config",    settings, "-subj",
                                   "/CN=" + name, "-keyout", identity.key, "-out",   request};
  args.insert(args.end(), NEW_KEY.begin(), NEW_KEY.end());
  openssl(args);
  // Every certificate gets serial 1, and the day count goes to openssl as given, a negative one
  // included.
  openssl({"x509", "-req", "-in", request, "-CA", ca.certificate, "-CAkey", ca.key, "-set_serial", "1", "-days",
           std::to_string(days), "-extfile", settings, "-extensions", "server", "-out", identity.certificate});
  return identity;
}

std::string hashed_directory(const TestCa& ca) {
  // The result is a folder beside the CA's files, e.g. "/tmp/t/ca/ca.pem" gives
  // "/tmp/t/ca/hashed".
  const std::string directory = ca.certificate.substr(0, ca.certificate.rfind('/') + 1) + "hashed";
  const RunResult hashed = run_program(source_path("scripts/hash-roots"), {ca.certificate, directory});
  if (hashed.status != 0) throw std::runtime_error("hash-roots failed: " + hashed.err);
  return directory;
}

}  // namespace daxl::testing
