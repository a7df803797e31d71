#include "daxl/cli/inputs/asset_hash.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "daxl/cli/inputs/read_ahead.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/file.hpp"

namespace daxl::cli {

std::string hash_descriptor(int fd, const Message& name, const HashObserver& observe) {
  struct stat info {};
  const std::optional<std::uint64_t> size =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? std::optional<std::uint64_t>(info.st_size) : std::nullopt;
  ReadAhead source(fd, name);
  Sha256 hash;
  std::uint64_t hashed = 0;
  for (;;) {
    // Observed after each block, and as often while a stalled source is awaited.
    if (const std::optional<std::string_view> block = source.next(HASH_OBSERVE_INTERVAL)) {
      if (block->empty()) return hash.finish();
      hash.update(*block);
      hashed += block->size();
    }
    if (observe) observe(hashed, size);
  }
}

std::string hash_file(const std::string& path, const HashObserver& observe, FileKinds kinds) {
  const Descriptor file = open_for_reading(path, kinds);
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return hash_descriptor(file.get(), quoted_path(path), observe);
}

}  // namespace daxl::cli
