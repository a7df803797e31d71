#pragma once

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

  // Any thread, any number of times.
  void raise();
  // Takes back every raise so far.
  void clear();
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace daxl::cli
