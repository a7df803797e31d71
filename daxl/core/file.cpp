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
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    data.reserve(static_cast<std::size_t>(info.st_size) + 1);
  for (;;) {
    if (data.capacity() - data.size() < READ_CHUNK) data.reserve(data.capacity() * 2 + READ_CHUNK);
    const std::size_t old_size = data.size();
    const std::size_t room = data.capacity() - old_size;
    data.resize(data.capacity());
    const ssize_t got = ::read(fd, data.data() + old_size, room);
    if (got < 0) {
      data.resize(old_size);
      if (errno == EINTR) continue;
      fail(name, errno);
    }
    data.resize(old_size + static_cast<std::size_t>(got));
    if (got == 0) return data;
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
