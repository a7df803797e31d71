#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace daxl {

// Strict standard Base64 (RFC 4648 section 4, "=" padding): ASCII alphabet
// characters only, no white space, padding that completes the last group and
// nothing after it, no lone final data character; leftover low bits are not
// examined. The empty text decodes to no bytes. No value when the text is
// not such Base64.
std::optional<std::string> decode_base64(std::string_view text);

// Whether decode_base64 would decode the text to exactly `bytes` bytes,
// found without decoding it.
bool is_base64_of_size(std::string_view text, std::size_t bytes);

// Standard Base64 with "=" padding.
std::string encode_base64(std::string_view bytes);

// The one spelling of the bytes that the text decodes to (leftover bits
// zero), so that two spellings of one key show alike; the text unchanged when
// it is not strict Base64.
std::string canonical_base64(std::string_view text);

}  // namespace daxl
