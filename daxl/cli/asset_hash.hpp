#pragma once

#include <string>

namespace daxl::cli {

// SHA-256 of everything readable from an open descriptor, read as a stream of
// fixed-size blocks so that memory does not grow with the asset's size.
// `name` names the source in a failure. Throws SystemFailure.
std::string hash_descriptor(int fd, const std::string& name);

// SHA-256 of a file's contents, hashed as a stream. A file that shrinks or
// grows while it is read gives the digest of what was read. Throws
// SystemFailure naming the file (missing, unreadable, a directory).
std::string hash_file(const std::string& path);

}  // namespace daxl::cli
