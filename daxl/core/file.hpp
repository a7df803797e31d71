#pragma once

#include <string>

namespace daxl {

// Reads everything from an open descriptor until end of file. `name` names
// the source in the failure. Throws SystemFailure with the system's reason.
std::string read_all(int fd, const std::string& name);

// Reads a whole file as bytes. The path is bytes too: it need not be UTF-8.
// Pipes and other unsized files are read like regular ones. Throws
// SystemFailure naming the file and the operating system's reason.
std::string read_file(const std::string& path);

}  // namespace daxl
