#include "daxl/core/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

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

namespace {

// Opens the path. With FileKinds::RegularOnly it refuses what is no regular
// file, and leaves fstat's answer for the open file in `info`.
Descriptor open_descriptor(const std::string& path, FileKinds kinds, struct stat& info) {
  if (kinds == FileKinds::Any) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(quoted_path(path), errno);
    return Descriptor(fd);
  }
  const auto not_regular = [&] { return SystemFailure("cannot read " + quoted_path(path) + ": not a regular file"); };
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

// The size of a regular file, as fstat gave it; no value for anything else.
std::optional<std::size_t> regular_size(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::size_t>(info.st_size);
}

// What fstat says of an open descriptor; no value when it says nothing.
std::optional<std::size_t> regular_size(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return regular_size(info);
}

// Reads at most `size` bytes, retrying when interrupted; fails naming the
// source as `name_of` gives it, which is called only then.
template <typename NameOf>
std::size_t read_named(int fd, char* buffer, std::size_t size, const NameOf& name_of) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail(name_of(), errno);
  }
}

// Reads `fd` to its end into `data`, replacing what it held; `regular` is the
// size of a regular file, as fstat gave it. The source's name is made only
// for a failure: a record's check needs none.
template <typename Bytes, typename NameOf>
void read_into(int fd, std::optional<std::size_t> regular, const NameOf& name_of, const ReadBound& bound, Bytes& data) {
  const auto too_large = [&] {
    Message message = name_of() + " is larger than " + own(exact_size_text(bound.bytes)) + ", the most " +
                      own(bound.what) + " may have";
    if (regular && !bound.regular_file_hint.empty()) message += "; " + own(bound.regular_file_hint);
    return ValueFailure(message);
  };
  if (regular && *regular > bound.bytes) throw too_large();
  // A regular file is read into room for its size plus the one byte that
  // shows a file grown since fstat; anything else grows as it comes, up to
  // the one byte past the bound that proves it too large.
  const std::size_t most = bound.bytes + 1;
  std::size_t room = std::min(regular && *regular > 0 ? *regular + 1 : READ_CHUNK, most);
  std::size_t size = 0;
  data.clear();
  for (;;) {
    if (size == room) room = std::min(size + size / 2 + READ_CHUNK, most);
    data.resize(room);
    const std::size_t wanted = room - size;
    const std::size_t got = read_named(fd, data.data() + size, wanted, name_of);
    size += got;
    if (size > bound.bytes) throw too_large();  // a file that grew since fstat
    // The end: nothing more came, or a regular file gave all that fstat said
    // it holds and no more, which is the end without one more read.
    if (got == 0 || (regular && size == *regular && got < wanted)) {
      data.resize(size);
      return;
    }
  }
}

}  // namespace

Descriptor open_for_reading(const std::string& path, FileKinds kinds) {
  struct stat info {};
  return open_descriptor(path, kinds, info);
}

std::size_t read_some(int fd, char* buffer, std::size_t size, const Message& name) {
  return read_named(fd, buffer, size, [&] { return name; });
}

std::string read_all(int fd, const Message& name, const ReadBound& bound) {
  std::string data;
  const auto name_of = [&] { return name; };
  read_into(fd, regular_size(fd), name_of, bound, data);
  return data;
}

void read_file_into(const std::string& path, const ReadBound& bound, FileKinds kinds, std::string& data) {
  struct stat info {};
  const Descriptor file = open_descriptor(path, kinds, info);
  // A file opened as it is has not been looked at yet.
  const std::optional<std::size_t> regular = kinds == FileKinds::Any ? regular_size(file.get()) : regular_size(info);
  const auto name_of = [&] { return quoted_path(path); };
  read_into(file.get(), regular, name_of, bound, data);
}

std::string read_file(const std::string& path, const ReadBound& bound, FileKinds kinds) {
  std::string data;
  read_file_into(path, bound, kinds, data);
  return data;
}

LargeBytes read_large_file(const std::string& path, const ReadBound& bound) {
  const Descriptor file = open_for_reading(path);
  LargeBytes data;
  read_into(
      file.get(), regular_size(file.get()), [&] { return quoted_path(path); }, bound, data);
  return data;
}

}  // namespace daxl
