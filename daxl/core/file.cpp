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

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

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
    const ssize_t got = ::read(fd, data.data() + size, data.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(name, errno);
    }
    if (got == 0) {
      data.resize(size);
      return data;
    }
    size += static_cast<std::size_t>(got);
  }
}

std::string read_file(const std::string& path) {
  const std::string name = "'" + path + "'";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(name, errno);
  const Descriptor file(fd);
  return read_all(file.get(), name);
}

}  // namespace daxl
