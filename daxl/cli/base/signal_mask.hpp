#pragma once

#include <csignal>
#include <functional>
#include <initializer_list>
#include <thread>

// Which thread takes the signals that end or stop the program: the main
// thread, whose handlers (erasing the progress line) may then touch what only
// it owns. Every other thread blocks every signal.
namespace daxl::cli {

// Starts `body` on a thread that blocks every signal. A thread starts with its
// creator's signal mask: that is set for the moment of creation. Throws
// std::system_error when the thread cannot start.
std::thread thread_without_signals(std::function<void()> body);

// Holds `signals` back on the calling thread for the object's lifetime; one
// that comes meanwhile is delivered when it goes, so that what is done in
// between (a line written, a line drawn) is never cut short by it.
class SignalsHeld {
 public:
  explicit SignalsHeld(std::initializer_list<int> signals);
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

  // Whether one of the held signals has come and waits.
  bool pending() const;

  // Delivers a held signal that came meanwhile, which acts as it would have
  // (ends the program, as a rule), then holds them again.
  void let_in() const;

  // The mask of the calling thread without them, for a wait (ppoll) that
  // one of them may end.
  const sigset_t& unheld() const { return previous_; }

 private:
  sigset_t held_;
  sigset_t previous_;
};

}  // namespace daxl::cli
