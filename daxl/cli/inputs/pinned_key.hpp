#pragma once

#include <string>
#include <vector>

namespace daxl::cli {

// The raw 32-byte publisher keys given with --key: the value itself when it
// is the strict Base64 of 32 bytes, else the keys of the key file it names
// (see keys_of_key_file; several keys let a publisher rotate). Throws
// ValueFailure when the value is no key and names no file that can be read
// (saying both, with the system's reason), or when the file's text breaks
// the key-file grammar.
std::vector<std::string> resolve_pinned_keys(const std::string& value);

}  // namespace daxl::cli
