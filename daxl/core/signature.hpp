#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "daxl/core/check.hpp"
#include "daxl/core/record.hpp"
#include "daxl/core/small_order.hpp"

namespace daxl {

// Sizes of a raw Ed25519 public key and signature.
inline constexpr std::size_t PUBLIC_KEY_SIZE = POINT_SIZE;
inline constexpr std::size_t SIGNATURE_SIZE = 2 * POINT_SIZE;

// Why daxl refuses an Ed25519 signature.
enum class SignatureRefusal {
  wrong_size,       // the key is not 32 bytes or the signature not 64
  small_order_key,  // the key is a point of small order
  small_order_r,    // the signature's R is a point of small order
  does_not_verify,  // the Ed25519 equation does not hold, or an encoding is not canonical
};

// daxl's one rule for a signature: pure Ed25519 of RFC 8032 over `message`,
// refused when the key or the signature's R is a point of small order (one
// signature could then pass for many messages), in any encoding, and
// otherwise as the Ed25519 library decides. Nothing when accepted. Never
// fails.
std::optional<SignatureRefusal> ed25519_refusal(std::string_view public_key, std::string_view signature,
                                                std::string_view message);

// Whether the record's signature is a valid pure Ed25519 signature, made with
// its public-key, over its signing message, and why not. Not checked when
// version is not exactly "DAXL-1". False as well when the key or the
// signature's R is a point of small order (one signature could then pass for
// many messages) or when a signed field could be re-read as other fields (see
// ambiguous_signed_field). Never fails: every fault inside gives false.
NamedCheck check_signature(const FieldMap& fields);

// The result of check_signature alone.
Check verify_signature(const FieldMap& fields);

// The raw public key of a DER SubjectPublicKeyInfo that holds an Ed25519 key
// (what `openssl pkey -pubout -outform DER` writes), or no value when the bytes
// are anything else, trailing bytes included.
std::optional<std::string> ed25519_key_of_der(std::string_view der);

}  // namespace daxl
