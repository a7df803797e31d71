#pragma once

#include <cstddef>
#include <string>

namespace daxl {

// An open file descriptor, closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor();
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens a file for reading. The path is bytes: it need not be UTF-8. Throws
// SystemFailure naming the file and the operating system's reason.
Descriptor open_for_reading(const std::string& path);

// Reads at most `size` bytes into `buffer`, retrying when interrupted;
// returns 0 at the end. `name` names the source in the failure. Throws
// SystemFailure with the system's reason.
std::size_t read_some(int fd, char* buffer, std::size_t size, const std::string& name);

// Reads everything from an open descriptor until end of file.
std::string read_all(int fd, const std::string& name);

// Reads a whole file as bytes. Pipes and other unsized files are read like
// regular ones. Throws SystemFailure naming the file and the reason.
std::string read_file(const std::string& path);

// How a file is named in failure descriptions.
std::string quoted_path(const std::string& path);

}  // namespace daxl
