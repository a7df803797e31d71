#include "daxl/cli/batch/wakeup.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "daxl/core/failure.hpp"

namespace daxl::cli {

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw SystemFailure("cannot make an event descriptor: " + own(std::strerror(errno)));
}

Wakeup::~Wakeup() { ::close(fd_); }

void Wakeup::raise() {
  if (raised_.exchange(true)) return;
  const std::uint64_t one = 1;
  // Fails only when the counter is full, and then it is raised already.
  static_cast<void>(::write(fd_, &one, sizeof one));
}

void Wakeup::clear() {
  std::uint64_t raised;
  static_cast<void>(::read(fd_, &raised, sizeof raised));
  // After the read: a raise in between finds the flag still set and writes
  // nothing, and what it stood for is looked for next.
  raised_.store(false);
}

}  // namespace daxl::cli
