#include "daxl/cli/asset_hash.hpp"

#include <fcntl.h>

#include <memory>

#include "daxl/core/digest.hpp"
#include "daxl/core/file.hpp"

namespace daxl::cli {
namespace {

// Large enough that each read and hash call amortises its overhead, small
// enough to stay in the cache. read(), not mmap: a file that shrinks under a
// mapping would kill the process with SIGBUS.
constexpr std::size_t HASH_BLOCK = 256 * 1024;

}  // namespace

std::string hash_descriptor(int fd, const std::string& name) {
  const auto block = std::make_unique_for_overwrite<char[]>(HASH_BLOCK);
  Sha256 hash;
  while (const std::size_t got = read_some(fd, block.get(), HASH_BLOCK, name))
    hash.update(std::string_view(block.get(), got));
  return hash.finish();
}

std::string hash_file(const std::string& path) {
  const Descriptor file = open_for_reading(path);
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return hash_descriptor(file.get(), quoted_path(path));
}

}  // namespace daxl::cli
