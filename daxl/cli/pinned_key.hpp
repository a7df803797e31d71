#pragma once

#include <string>
#include <string_view>

namespace daxl::cli {

// The raw 32 bytes of the publisher key given with --key: the value itself
// when it is the strict Base64 of 32 bytes, else the first line of the file
// it names that is neither blank nor a comment (beginning with "#"), trimmed. Throws ValueFailure when it is neither,
// SystemFailure when the key file cannot be read.
std::string resolve_pinned_key(const std::string& value);

// The raw 32 bytes of the key in a key file's text: its first line that is
// neither blank nor a comment, trimmed, as the strict Base64 of 32 bytes.
// `path` names the file in failures. Throws ValueFailure when the text is not
// UTF-8 or that line is no such key.
std::string key_in_file(std::string_view text, std::string_view path);

}  // namespace daxl::cli
