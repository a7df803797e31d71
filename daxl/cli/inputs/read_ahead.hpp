#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "daxl/core/message.hpp"

namespace daxl::cli {

// Reads a descriptor to its end on a thread of its own, a few blocks ahead of
// the caller, so that reading and the caller's work on the blocks overlap.
// Memory is a fixed ring of blocks, whatever the size of the source. The
// reader thread blocks every signal, so that handlers run on the caller's.
class ReadAhead {
 public:
  // Starts reading `fd` (a file, a pipe, a terminal) from its current offset.
  // `name` names the source in failures. Throws SystemFailure when the
  // descriptor cannot be duplicated or the thread cannot start.
  ReadAhead(int fd, const Message& name);
  // Does not wait for a read that may never end (a terminal, a pipe held
  // open): a reader still reading stops after that read, on its own.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next block, valid until the next call, or nothing when none came
  // within `patience` (the caller may do other work and call again). The
  // block is empty at the end, after which it must not be called again.
  // Throws the SystemFailure of a failed read.
  std::optional<std::string_view> next(std::chrono::milliseconds patience);

 private:
  struct Ring;  // shared with the reader, which may outlive this object
  static void read_blocks(const std::shared_ptr<Ring>& ring);

  std::shared_ptr<Ring> ring_;
  std::thread reader_;
  std::uint64_t taken_ = 0;  // blocks handed out so far
  bool ended_ = false;       // the reader has delivered its last block
};

}  // namespace daxl::cli
