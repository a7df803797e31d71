#pragma once

#include <atomic>

namespace daxl::cli {

// A signal from other threads to one that waits in poll() for several things
// at once (a list to read, results to write): readable once raised, until
// cleared. An eventfd.
class Wakeup {
 public:
  // Throws SystemFailure when the system has no descriptor to give.
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // Any thread, any number of times; a raise while one is pending makes no
  // system call.
  void raise();
  // Takes back every raise so far. REQUIRES: the waiting thread looks for
  // what it was woken for after clearing, as a raise that comes meanwhile may
  // leave the descriptor unreadable.
  void clear();
  int fd() const { return fd_; }

 private:
  int fd_;
  std::atomic<bool> raised_{false};
};

}  // namespace daxl::cli
