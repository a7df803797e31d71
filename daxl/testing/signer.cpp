/*
 * Makes and uses Ed25519 keys through OpenSSL's EVP interface. make_test_key generates a key and
 * exports its raw seed and public key. sign loads the seed back and signs the whole message in one
 * EVP_DigestSign call. sign_record and signed_record_lines build on these by adding the Base64 key
 * and signature to a record's fields. Each OpenSSL step goes through require, which throws
 * std::runtime_error naming the step, and unique_ptr frees the OpenSSL objects on a throw.
 */
#include "daxl/testing/signer.hpp"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

#include "daxl/core/digest.hpp"
#include "daxl/core/signature.hpp"
#include "daxl/core/signing.hpp"

namespace daxl::testing {
namespace {

using KeyHandle = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

void require(bool ok, const char* step) {
  if (!ok) throw std::runtime_error(std::string("Ed25519 test signer failed in ") + step);
}

const unsigned char* as_bytes(std::string_view data) { return reinterpret_cast<const unsigned char*>(data.data()); }

// An Ed25519 private key's raw form, its seed, has the size of the public key.
std::string raw_key(const EVP_PKEY* key, int (*get)(const EVP_PKEY*, unsigned char*, size_t*)) {
  std::string bytes(PUBLIC_KEY_SIZE, '\0');
  std::size_t size = bytes.size();
  // The size check also throws when the export writes anything other than exactly PUBLIC_KEY_SIZE
  // bytes.
  require(get(key, reinterpret_cast<unsigned char*>(bytes.data()), &size) == 1 && size == PUBLIC_KEY_SIZE,
          "raw key export");
  return bytes;
}

}  // namespace

TestKey make_test_key() {
  const KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
  require(context != nullptr, "context");
  require(EVP_PKEY_keygen_init(context.get()) == 1, "keygen init");
  EVP_PKEY* generated = nullptr;
  require(EVP_PKEY_keygen(context.get(), &generated) == 1, "keygen");
  const KeyHandle key(generated, &EVP_PKEY_free);
  return {raw_key(key.get(), &EVP_PKEY_get_raw_private_key), raw_key(key.get(), &EVP_PKEY_get_raw_public_key)};
}

std::string sign(const TestKey& key, std::string_view message) {
  const KeyHandle private_key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, as_bytes(key.private_key), key.private_key.size()),
      &EVP_PKEY_free);
  require(private_key != nullptr, "private key load");
  const DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  require(context != nullptr, "digest context");
  // The digest is null because pure Ed25519 signs the message itself with no pre-hash, so the
  // signature is made in one EVP_DigestSign call below.
  require(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, private_key.get()) == 1, "sign init");
  std::string signature(SIGNATURE_SIZE, '\0');
  std::size_t size = signature.size();
  require(EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, as_bytes(message),
                         message.size()) == 1 &&
              size == SIGNATURE_SIZE,
          "sign");
  return signature;
}

FieldMap sign_record(FieldMap fields, const TestKey& key) {
  // public-key is set first, so signing_message sees it along with the rest of the fields.
  fields["public-key"] = encode_base64(key.public_key);
  fields["signature"] = encode_base64(sign(key, signing_message(fields)));
  return fields;
}

std::string signed_record_lines(const std::string& canonical, const TestKey& key, std::string_view asset) {
  const std::string digest = sha256(asset);
  const FieldMap fields = sign_record(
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
      key);
  std::string text;
  // Lines come out in FieldMap's iteration order, one "name: value" per field.
  for (const auto& [name, value] : fields) text += name + ": " + value + "\n";
  return text;
}

}  // namespace daxl::testing
