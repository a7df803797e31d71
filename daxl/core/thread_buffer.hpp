#pragma once

#include <cstddef>
#include <string>

namespace daxl {

// The most bytes a thread buffer keeps between uses: records are a few
// hundred bytes, and a thread that met a large one gives its memory back.
inline constexpr std::size_t THREAD_BUFFER_KEPT_BYTES = 16 * 1024;

// The calling thread's own buffer for one kind of use (`Use` names it), lent
// empty for one use at a time, so that a use repeated for every record (a
// file read, a message built) allocates nothing after the first. When the
// loan ends, a buffer grown past THREAD_BUFFER_KEPT_BYTES is freed.
// REQUIRES: no two loans of the same `Use` at once on one thread.
template <typename Use>
class ThreadBuffer {
 public:
  ThreadBuffer() { kept().clear(); }
  ~ThreadBuffer() {
    if (kept().capacity() > THREAD_BUFFER_KEPT_BYTES) std::string().swap(kept());
  }
  ThreadBuffer(const ThreadBuffer&) = delete;
  ThreadBuffer& operator=(const ThreadBuffer&) = delete;

  std::string& bytes() { return kept(); }

 private:
  static std::string& kept() {
    thread_local std::string buffer;
    return buffer;
  }
};

}  // namespace daxl
