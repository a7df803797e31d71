#include "daxl/cli/base/signal_mask.hpp"

#include <pthread.h>

namespace daxl::cli {

std::thread thread_without_signals(std::function<void()> body) {
  sigset_t every_signal, callers_mask;
  ::sigfillset(&every_signal);
  ::pthread_sigmask(SIG_SETMASK, &every_signal, &callers_mask);
  struct Restore {
    const sigset_t& mask;
    ~Restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{callers_mask};
  return std::thread(std::move(body));
}

SignalsHeld::SignalsHeld(std::initializer_list<int> signals) {
  ::sigemptyset(&held_);
  for (const int signal : signals) ::sigaddset(&held_, signal);
  ::pthread_sigmask(SIG_BLOCK, &held_, &previous_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

bool SignalsHeld::pending() const {
  sigset_t pending;
  ::sigpending(&pending);
  sigset_t held_and_pending;
  ::sigandset(&held_and_pending, &pending, &held_);
  return !::sigisemptyset(&held_and_pending);
}

void SignalsHeld::let_in() const {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  ::pthread_sigmask(SIG_BLOCK, &held_, nullptr);
}

}  // namespace daxl::cli
