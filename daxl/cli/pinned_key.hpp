#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace daxl::cli {

// The raw 32 bytes of the publisher key given with --key: the value itself
// when it is the strict Base64 of 32 bytes, else the first line of the file
// it names that is neither blank nor a comment (beginning with "#"), trimmed. Throws ValueFailure when it is neither,
// SystemFailure when the key file cannot be read.
std::string resolve_pinned_key(const std::string& value);

// The raw 32 bytes of a public key written as strict Base64, or nothing when
// the text is not the Base64 of 32 bytes.
std::optional<std::string> decode_public_key(std::string_view text);

}  // namespace daxl::cli
