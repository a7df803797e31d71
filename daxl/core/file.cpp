#include "daxl/core/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "daxl/core/failure.hpp"

namespace daxl {
namespace {

constexpr std::size_t READ_CHUNK = 64 * 1024;

[[noreturn]] void fail(const std::string& name, int error) {
  throw SystemFailure("cannot read " + name + ": " + std::strerror(error));
}

}  // namespace

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::string quoted_path(const std::string& path) { return "'" + path + "'"; }

Descriptor open_for_reading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(quoted_path(path), errno);
  return Descriptor(fd);
}

std::size_t read_some(int fd, char* buffer, std::size_t size, const std::string& name) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail(name, errno);
  }
}

std::string read_all(int fd, const std::string& name) {
  std::string data;
  struct stat info {};
  // A regular file is read into a buffer of its size plus the one byte that
  // lets the last read see the end; anything else grows as it comes.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    data.reserve(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t size = 0;
  for (;;) {
    if (size == data.capacity()) data.reserve(size + size / 2 + READ_CHUNK);
    data.resize(data.capacity());
    const std::size_t got = read_some(fd, data.data() + size, data.size() - size, name);
    if (got == 0) {
      data.resize(size);
      return data;
    }
    size += got;
  }
}

std::string read_file(const std::string& path) {
  const Descriptor file = open_for_reading(path);
  return read_all(file.get(), quoted_path(path));
}

}  // namespace daxl
