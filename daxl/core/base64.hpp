#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace daxl {

// Strict standard Base64 (RFC 4648 section 4, "=" padding): ASCII alphabet
// characters only, no white space, padding that completes the last group and
// nothing after it, no lone final data character; leftover low bits are not
// examined. The empty text decodes to no bytes. No value when the text is
// not such Base64.
std::optional<std::string> decode_base64(std::string_view text);

// Decodes text as decode_base64 does into `out` when it gives exactly
// out.size() bytes, allocating nothing; false, `out` unspecified, when it is
// not such Base64 or gives another number of bytes.
bool decode_base64_exact(std::string_view text, std::span<char> out);

// Standard Base64 with "=" padding.
std::string encode_base64(std::string_view bytes);

// The one spelling of the bytes that the text decodes to (leftover bits
// zero), so that two spellings of one key show alike; the text unchanged when
// it is not strict Base64.
std::string canonical_base64(std::string_view text);

}  // namespace daxl
