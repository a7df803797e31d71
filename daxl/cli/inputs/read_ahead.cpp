#include "daxl/cli/inputs/read_ahead.hpp"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "daxl/cli/base/signal_mask.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/file.hpp"

namespace daxl::cli {
namespace {

// A second descriptor for the same open file (sharing its offset), for a
// reader that may outlive the caller's.
Descriptor duplicate_descriptor(int fd, const Message& name) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) throw SystemFailure("cannot read " + name + ": " + own(std::strerror(errno)));
  return Descriptor(copy);
}

// Blocks large enough that handing one between the threads costs little
// beside hashing it (most of a millisecond); enough of them that the reader
// stays ahead across a delay in scheduling it. 8 MiB in all, whatever the
// size of the source.
constexpr std::size_t READ_AHEAD_BLOCK = 1024 * 1024;
constexpr std::size_t READ_AHEAD_BLOCKS = 8;
constexpr std::size_t READ_AHEAD_RESUME = READ_AHEAD_BLOCKS / 2;  // filled blocks left when a full ring resumes
// The blocks start on a page: the kernel copies out of the page cache into a
// page-aligned buffer about four times faster than into one that malloc
// leaves 16 bytes past a page (0.11 s against 0.44 s of system time a GiB).
constexpr std::size_t READ_AHEAD_ALIGNMENT = 4096;

struct FreeBlocks {
  void operator()(char* blocks) const { std::free(blocks); }
};

std::unique_ptr<char, FreeBlocks> allocate_blocks() {
  char* const blocks =
      static_cast<char*>(std::aligned_alloc(READ_AHEAD_ALIGNMENT, READ_AHEAD_BLOCK * READ_AHEAD_BLOCKS));
  if (!blocks) throw std::bad_alloc();
  return std::unique_ptr<char, FreeBlocks>(blocks);
}

}  // namespace

struct ReadAhead::Ring {
  Ring(int fd, const Message& name) : source(duplicate_descriptor(fd, name)), name(name) {}

  // The reader's own descriptor: the caller may close its own while a read is
  // still under way, and its number may then name another file.
  const Descriptor source;
  const Message name;
  const std::unique_ptr<char, FreeBlocks> storage = allocate_blocks();

  std::mutex mutex;
  std::condition_variable space;  // a block was released, or the caller left
  std::condition_variable data;   // a block was filled
  std::array<std::size_t, READ_AHEAD_BLOCKS> sizes{};
  std::uint64_t filled = 0;    // blocks the reader has filled
  std::uint64_t released = 0;  // blocks the caller is done with
  bool abandoned = false;      // the caller left before the end
  std::exception_ptr failure;  // why the last block is empty, when it is not the end

  char* block(std::uint64_t index) const { return storage.get() + index % READ_AHEAD_BLOCKS * READ_AHEAD_BLOCK; }
};

// The reader thread: fills free blocks in order until the end, a failed read
// (delivered as an empty last block with its failure) or the caller leaving.
void ReadAhead::read_blocks(const std::shared_ptr<Ring>& ring) {
  for (std::uint64_t index = 0;; ++index) {
    {
      std::unique_lock lock(ring->mutex);
      // A full ring is waited on until half of it is free again: waking the
      // reader costs the caller a system call, so it comes once per half ring.
      if (index - ring->released == READ_AHEAD_BLOCKS)
        ring->space.wait(lock, [&] { return ring->abandoned || index - ring->released <= READ_AHEAD_RESUME; });
      if (ring->abandoned) return;
    }
    std::size_t got = 0;
    std::exception_ptr failure;
    try {
      got = read_some(ring->source.get(), ring->block(index), READ_AHEAD_BLOCK, ring->name);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard lock(ring->mutex);
      ring->sizes[index % READ_AHEAD_BLOCKS] = got;
      ring->failure = failure;
      ring->filled = index + 1;
    }
    ring->data.notify_one();
    if (got == 0) return;
  }
}

ReadAhead::ReadAhead(int fd, const Message& name) : ring_(std::make_shared<Ring>(fd, name)) {
  try {
    reader_ = thread_without_signals([ring = ring_] { read_blocks(ring); });
  } catch (const std::system_error& error) {
    throw SystemFailure("cannot start reading " + name + ": " + own(error.code().message()));
  }
}

ReadAhead::~ReadAhead() {
  if (ended_) {
    reader_.join();  // it has returned or is returning
    return;
  }
  {
    const std::lock_guard lock(ring_->mutex);
    ring_->abandoned = true;
  }
  ring_->space.notify_one();
  reader_.detach();
}

std::optional<std::string_view> ReadAhead::next(std::chrono::milliseconds patience) {
  Ring& ring = *ring_;
  std::unique_lock lock(ring.mutex);
  if (taken_ > ring.released) {
    ring.released = taken_;  // the block handed out last is done with
    if (ring.filled - ring.released == READ_AHEAD_RESUME) ring.space.notify_one();
  }
  if (!ring.data.wait_for(lock, patience, [&] { return ring.filled > taken_; })) return std::nullopt;
  const std::uint64_t index = taken_++;
  const std::size_t size = ring.sizes[index % READ_AHEAD_BLOCKS];
  if (size == 0) {
    ended_ = true;
    if (ring.failure) std::rethrow_exception(ring.failure);
  }
  return std::string_view(ring.block(index), size);
}

}  // namespace daxl::cli
