#pragma once

#include <cstddef>
#include <string_view>

namespace daxl {

// Bytes of an encoded Ed25519 point: a public key, or R, the first half of a
// signature.
inline constexpr std::size_t POINT_SIZE = 32;

// Whether 32 bytes encode one of the eight Ed25519 points of small order, in
// any of their 14 encodings: bit 255 (the sign of x) is ignored and the rest
// is read modulo p = 2^255 - 19, so non-canonical encodings count too. A key
// or an R of small order lets one signature pass for many messages.
// REQUIRES: encoded.size() == POINT_SIZE.
bool has_small_order(std::string_view encoded);

}  // namespace daxl
