#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daxl/core/message.hpp"

namespace daxl::cli {

// A key file holds a few keys of a few dozen bytes; the bound keeps a device
// or a mistaken path from being read without end.
inline constexpr std::size_t MAX_KEY_FILE_BYTES = 64 * 1024;

// The raw 32-byte Ed25519 public keys of a key file's text, in file order.
// The grammar: an optional byte-order mark; blank lines and lines whose first
// non-blank character is "#" skipped; every other line either the Base64 of
// one raw key (trimmed) or part of a PEM "PUBLIC KEY" block holding an Ed25519
// SubjectPublicKeyInfo, as `openssl pkey -pubout` writes it. `name` names the
// file in failures. Throws ValueFailure naming the file and the line for any
// other line (never quoting it: it may be a secret), a private key, a PEM
// block that is not an Ed25519 public key or does not end, text that is not
// UTF-8, and a file with no key at all.
std::vector<std::string> keys_of_key_file(std::string_view text, const Message& name);

// The raw 32 bytes of a public key written as strict Base64 (a key line, a
// batch request's "key"), or nothing when the text is not the Base64 of 32
// bytes.
std::optional<std::string> decode_public_key(std::string_view text);

}  // namespace daxl::cli
