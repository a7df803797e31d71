#include "daxl/cli/asset_hash.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "daxl/core/digest.hpp"
#include "daxl/core/failure.hpp"

namespace daxl::cli {
namespace {

// Large enough that each read and hash call amortises its overhead, small
// enough to stay in the cache. read(), not mmap: a file that shrinks under a
// mapping would kill the process with SIGBUS.
constexpr std::size_t HASH_BLOCK = 256 * 1024;

[[noreturn]] void fail(const std::string& name) {
  throw SystemFailure("cannot read " + name + ": " + std::strerror(errno));
}

}  // namespace

std::string hash_descriptor(int fd, const std::string& name) {
  const auto block = std::make_unique_for_overwrite<char[]>(HASH_BLOCK);
  Sha256 hash;
  for (;;) {
    const ssize_t got = ::read(fd, block.get(), HASH_BLOCK);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(name);
    }
    if (got == 0) return hash.finish();
    hash.update(std::string_view(block.get(), static_cast<std::size_t>(got)));
  }
}

std::string hash_file(const std::string& path) {
  const std::string name = "'" + path + "'";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(name);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  try {
    std::string digest = hash_descriptor(fd, name);
    ::close(fd);
    return digest;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

}  // namespace daxl::cli
