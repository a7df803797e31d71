#include "daxl/core/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "daxl/core/failure.hpp"
#include "daxl/core/quantity_text.hpp"

namespace daxl {
namespace {

constexpr std::size_t READ_CHUNK = 64 * 1024;

[[noreturn]] void fail(const Message& name, int error) {
  throw SystemFailure("cannot read " + name + ": " + own(std::strerror(error)));
}

}  // namespace

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Message quoted_path(const std::string& path) { return "'" + quote(path) + "'"; }

Descriptor open_for_reading(const std::string& path, FileKinds kinds) {
  if (kinds == FileKinds::Any) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(quoted_path(path), errno);
    return Descriptor(fd);
  }
  const auto not_regular = [&] { return SystemFailure("cannot read " + quoted_path(path) + ": not a regular file"); };
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) fail(quoted_path(path), errno);
  if (!S_ISREG(info.st_mode)) throw not_regular();
  // Replaced by a FIFO since: opened without waiting for a writer, then refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) fail(quoted_path(path), errno);
  Descriptor file(fd);
  if (::fstat(fd, &info) != 0) fail(quoted_path(path), errno);
  if (!S_ISREG(info.st_mode)) throw not_regular();
  return file;
}

std::size_t read_some(int fd, char* buffer, std::size_t size, const Message& name) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail(name, errno);
  }
}

namespace {

template <typename Bytes>
Bytes read_all_as(int fd, const Message& name, const ReadBound& bound) {
  const auto too_large = [&](bool regular) {
    Message message =
        name + " is larger than " + own(exact_size_text(bound.bytes)) + ", the most " + own(bound.what) + " may have";
    if (regular && !bound.regular_file_hint.empty()) message += "; " + own(bound.regular_file_hint);
    return ValueFailure(message);
  };
  Bytes data;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular && static_cast<std::uintmax_t>(info.st_size) > bound.bytes) throw too_large(true);
  // A regular file is read into a buffer of its size plus the one byte that
  // lets the last read see the end; anything else grows as it comes, up to
  // the one byte past the bound that proves it too large.
  const std::size_t most = bound.bytes + 1;
  if (regular && info.st_size > 0) data.reserve(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t size = 0;
  for (;;) {
    if (size == data.capacity()) data.reserve(std::min(size + size / 2 + READ_CHUNK, most));
    data.resize(data.capacity());
    const std::size_t wanted = std::min(data.size(), most) - size;
    const std::size_t got = read_some(fd, data.data() + size, wanted, name);
    size += got;
    if (size > bound.bytes) throw too_large(regular);  // a file that grew since fstat
    if (got == 0) {
      data.resize(size);
      return data;
    }
  }
}

}  // namespace

std::string read_all(int fd, const Message& name, const ReadBound& bound) {
  return read_all_as<std::string>(fd, name, bound);
}

std::string read_file(const std::string& path, const ReadBound& bound, FileKinds kinds) {
  const Descriptor file = open_for_reading(path, kinds);
  return read_all(file.get(), quoted_path(path), bound);
}

LargeBytes read_large_file(const std::string& path, const ReadBound& bound) {
  const Descriptor file = open_for_reading(path);
  return read_all_as<LargeBytes>(file.get(), quoted_path(path), bound);
}

}  // namespace daxl
