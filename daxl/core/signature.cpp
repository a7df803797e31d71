#include "daxl/core/signature.hpp"

#include <memory>
#include <string>
#include <string_view>

#include <openssl/err.h>
#include <openssl/evp.h>

#include "daxl/core/base64.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/signing.hpp"

namespace daxl {
namespace {

constexpr std::string_view SIGNED_VERSION = "DAXL-1";

using KeyHandle = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The decoded bytes of a Base64 field, when it is present, decodes and has
// exactly `size` bytes.
std::optional<std::string> decoded_field(const FieldMap& fields, std::string_view name, std::size_t size) {
  const std::optional<std::string_view> text = present(fields, name);
  if (!text) return std::nullopt;
  std::optional<std::string> bytes = decode_base64(*text);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

const unsigned char* as_bytes(std::string_view data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

// Pure Ed25519: no digest is named, so the message is signed as it stands.
bool ed25519_verify(std::string_view public_key, std::string_view signature, std::string_view message) {
  const KeyHandle key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, as_bytes(public_key), public_key.size()),
      &EVP_PKEY_free);
  const DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  const bool valid = key && context &&
                     EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                     EVP_DigestVerify(context.get(), as_bytes(signature), signature.size(),
                                      as_bytes(message), message.size()) == 1;
  // A rejected signature is an answer, not an error; leave no stale entries in
  // the thread's error queue for later OpenSSL users to misreport.
  if (!valid) ERR_clear_error();
  return valid;
}

}  // namespace

Check verify_signature(const FieldMap& fields) {
  if (present(fields, "version") != SIGNED_VERSION) return std::nullopt;
  const std::optional<std::string> public_key = decoded_field(fields, "public-key", PUBLIC_KEY_SIZE);
  const std::optional<std::string> signature = decoded_field(fields, "signature", SIGNATURE_SIZE);
  if (!public_key || !signature) return false;

  std::string message;
  try {
    message = signing_message(fields);
  } catch (const ValueFailure&) {
    // A record whose signed bytes cannot be built cannot carry a valid signature.
    return false;
  }
  return ed25519_verify(*public_key, *signature, message);
}

}  // namespace daxl
