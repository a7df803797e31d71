#pragma once

#include <cstddef>
#include <optional>

#include "daxl/core/record.hpp"

namespace daxl {

// Sizes of a raw Ed25519 public key and signature.
inline constexpr std::size_t PUBLIC_KEY_SIZE = 32;
inline constexpr std::size_t SIGNATURE_SIZE = 64;

// A check's result: true (pass), false (fail) or no value (not checked).
using Check = std::optional<bool>;

// Whether the record's signature is a valid pure Ed25519 signature, made with
// its public-key, over its signing message. Not checked when version is not
// exactly "DAXL-1". Never fails: every fault inside gives false.
Check verify_signature(const FieldMap& fields);

}  // namespace daxl
