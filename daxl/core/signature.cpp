#include "daxl/core/signature.hpp"

#include <memory>
#include <string>
#include <string_view>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sodium/crypto_sign.h>

#include "daxl/core/base64.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/signing.hpp"
#include "daxl/core/small_order.hpp"
#include "daxl/core/thread_buffer.hpp"

namespace daxl {
namespace {

using KeyHandle = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Names the thread's buffer that a record's signed message is built in.
struct SignedMessage;

// The bytes of a Base64 field, or why it gives no usable bytes.
struct DecodedField {
  std::optional<std::string> bytes;
  Message problem;
};

DecodedField decoded_field(const FieldMap& fields, std::string_view name, std::string_view label, std::size_t size) {
  const std::optional<std::string_view> text = present(fields, name);
  if (!text) return {std::nullopt, "the record has no " + own(label)};
  std::optional<std::string> bytes = decode_base64(*text);
  if (!bytes) return {std::nullopt, "the " + own(label) + " is not strict Base64"};
  if (bytes->size() != size)
    return {std::nullopt, "the " + own(label) + " is " + own(std::to_string(bytes->size())) + " bytes, not " +
                              own(std::to_string(size))};
  return {std::move(bytes), {}};
}

const unsigned char* as_bytes(std::string_view data) { return reinterpret_cast<const unsigned char*>(data.data()); }

// Pure Ed25519 as libsodium decides it: besides the equation, it refuses a
// non-canonical S, R or key and points of small order.
bool ed25519_verify(std::string_view public_key, std::string_view signature, std::string_view message) {
  return crypto_sign_verify_detached(as_bytes(signature), as_bytes(message), message.size(), as_bytes(public_key)) == 0;
}

// The refusals that hold whatever the message: sizes and points of small
// order (the identity as key and R with S = 0 verifies for every message
// where a library accepts such points). Made here, whichever library decides
// the rest, so that the reason names them.
std::optional<SignatureRefusal> point_refusal(std::string_view public_key, std::string_view signature) {
  if (public_key.size() != PUBLIC_KEY_SIZE || signature.size() != SIGNATURE_SIZE) return SignatureRefusal::wrong_size;
  if (has_small_order(public_key)) return SignatureRefusal::small_order_key;
  if (has_small_order(signature.substr(0, POINT_SIZE))) return SignatureRefusal::small_order_r;
  return std::nullopt;
}

Message reason(SignatureRefusal refusal) {
  switch (refusal) {
    case SignatureRefusal::small_order_key:
      return "the public key is a point of small order";
    case SignatureRefusal::small_order_r:
      return "the signature's R is a point of small order";
    case SignatureRefusal::wrong_size:  // the sizes were checked with their own words before
    case SignatureRefusal::does_not_verify:
      break;
  }
  return "the signature does not verify for the public key";
}

}  // namespace

std::optional<SignatureRefusal> ed25519_refusal(std::string_view public_key, std::string_view signature,
                                                std::string_view message) {
  if (const auto refusal = point_refusal(public_key, signature)) return refusal;
  if (!ed25519_verify(public_key, signature, message)) return SignatureRefusal::does_not_verify;
  return std::nullopt;
}

NamedCheck check_signature(const FieldMap& fields) {
  constexpr std::string_view NAME = "signature";
  if (present(fields, "version") != RECORD_VERSION)
    return {NAME, std::nullopt, "not checked because the version is not \"" + own(RECORD_VERSION) + "\""};
  const DecodedField public_key = decoded_field(fields, "public-key", "public key", PUBLIC_KEY_SIZE);
  if (!public_key.bytes) return {NAME, false, public_key.problem};
  const DecodedField signature = decoded_field(fields, "signature", "signature", SIGNATURE_SIZE);
  if (!signature.bytes) return {NAME, false, signature.problem};
  // Refusals that no message can change come first, as they always have.
  if (const auto refusal = point_refusal(*public_key.bytes, *signature.bytes)) return {NAME, false, reason(*refusal)};
  if (std::optional<Message> ambiguous = ambiguous_signed_field(fields)) return {NAME, false, std::move(*ambiguous)};

  ThreadBuffer<SignedMessage> message;
  try {
    write_signing_message(fields, message.bytes());
  } catch (const ValueFailure& failure) {
    // A record whose signed bytes cannot be built cannot carry a valid signature.
    return {NAME, false, "the signed message cannot be built: " + failure.description()};
  }
  if (const auto refusal = ed25519_refusal(*public_key.bytes, *signature.bytes, message.bytes()))
    return {NAME, false, reason(*refusal)};
  return {NAME, true, {}};
}

Check verify_signature(const FieldMap& fields) { return check_signature(fields).result; }

std::optional<std::string> ed25519_key_of_der(std::string_view der) {
  const unsigned char* next = as_bytes(der);
  const KeyHandle key(d2i_PUBKEY(nullptr, &next, static_cast<long>(der.size())), &EVP_PKEY_free);
  std::string raw(PUBLIC_KEY_SIZE, '\0');
  std::size_t size = raw.size();
  const bool ed25519 =
      key && next == as_bytes(der) + der.size() && EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_ED25519 &&
      EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size) == 1 &&
      size == PUBLIC_KEY_SIZE;
  // Bytes that are no such key are an answer, not an error.
  ERR_clear_error();
  return ed25519 ? std::optional(std::move(raw)) : std::nullopt;
}

}  // namespace daxl
