#include "daxl/cli/inputs/key_file.hpp"

#include <gtest/gtest.h>

#include "daxl/core/failure.hpp"
#include "daxl/testing/run.hpp"
#include "daxl/testing/signer.hpp"

namespace daxl::cli {
namespace {

using testing::read_text;
using testing::run_program;
using testing::temp_file;

// Keys as the openssl tool writes them: a PEM public key, the raw key from
// its DER form, a PEM private key, and the public key of another curve.
struct OpensslKeys {
  std::string public_pem;
  std::string raw;
  std::string private_pem;
  std::string ec_public_pem;
};

const OpensslKeys& openssl_keys() {
  static const OpensslKeys made = [] {
    const std::string key = temp_file("keys/ed25519.pem", "");
    const std::string ec = temp_file("keys/ec.pem", "");
    run_program("openssl", {"genpkey", "-algorithm", "ed25519", "-out", key});
    run_program("openssl", {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", ec});
    const auto pem = run_program("openssl", {"pkey", "-in", key, "-pubout"});
    const auto der = run_program("openssl", {"pkey", "-in", key, "-pubout", "-outform", "DER"});
    const auto ec_pem = run_program("openssl", {"pkey", "-in", ec, "-pubout"});
    return OpensslKeys{pem.out, der.out.substr(der.out.size() - 32), read_text(key), ec_pem.out};
  }();
  return made;
}

std::vector<std::string> keys_of(const std::string& text) { return keys_of_key_file(text, "'keys.txt'"); }

TEST(KeyFile, Base64LinesPemBlocksAndComments) {
  const testing::TestKey one = testing::make_test_key(), two = testing::make_test_key();
  const std::string a = encode_base64(one.public_key), b = encode_base64(two.public_key);
  const OpensslKeys& pem = openssl_keys();
  ASSERT_EQ(pem.raw.size(), 32u);
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {a, {one.public_key}},
      {"\r\n  \n " + a + " \r\n", {one.public_key}},
      {"\xef\xbb\xbf" + a + "\n", {one.public_key}},
      {"# Example Publisher, 2026\n\n  # rotated yearly\n" + a + "\n# " + b + "\n", {one.public_key}},
      {a + "\n" + b + "\n", {one.public_key, two.public_key}},  // a publisher rotating its key
      {pem.public_pem, {pem.raw}},
      {"# from openssl pkey -pubout\n" + pem.public_pem + b + "\n", {pem.raw, two.public_key}},
  };
  for (const auto& [text, keys] : cases) EXPECT_EQ(keys_of(text), keys) << text;
}

TEST(KeyFile, EveryOtherLineIsRefusedByNumberWithoutQuotingIt) {
  const std::string a = encode_base64(testing::make_test_key().public_key);
  const OpensslKeys& pem = openssl_keys();
  const std::string not_a_key = " is neither the Base64 of a 32-byte public key nor a PEM PUBLIC KEY block";
  const std::pair<std::string, std::string> cases[] = {
      {a + "\nignored\n", "key file 'keys.txt' line 2" + not_a_key},
      {"AAAA\n", "key file 'keys.txt' line 1" + not_a_key},
      {a.substr(0, 43), "key file 'keys.txt' line 1" + not_a_key},
      {"secret-looking line", "key file 'keys.txt' line 1" + not_a_key},
      {"", "key file 'keys.txt' holds no key"},
      {"\n# only a comment\n", "key file 'keys.txt' holds no key"},
      {pem.private_pem,
       "key file 'keys.txt' line 1 holds a private key, which must never be shared; give its public key instead"},
      {"\n-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n",
       "key file 'keys.txt' line 2 holds a private key"},
      {pem.ec_public_pem, "key file 'keys.txt' line 1 begins a PEM PUBLIC KEY block that holds no Ed25519 public key"},
      {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
       "key file 'keys.txt' line 1 begins a PEM block that is not a PUBLIC KEY"},
      {pem.public_pem.substr(0, pem.public_pem.find("-----END")),
       "key file 'keys.txt' line 1 begins a PEM block that"
       " does not end"},
      {"\xff" + a, "key file 'keys.txt': invalid UTF-8 at byte 0"},
  };
  for (const auto& [text, message] : cases) {
    try {
      keys_of(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ValueFailure& failure) {
      EXPECT_TRUE(std::string(failure.what()).starts_with(message)) << failure.what();
      EXPECT_EQ(std::string(failure.what()).find("secret-looking"), std::string::npos) << failure.what();
    }
  }
}

}  // namespace
}  // namespace daxl::cli
