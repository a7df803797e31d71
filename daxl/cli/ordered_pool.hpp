#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "daxl/cli/signal_mask.hpp"
#include "daxl/core/failure.hpp"

namespace daxl::cli {

// Runs tasks on a fixed set of worker threads and gives their results back in
// the order the tasks were given, each as soon as it and every earlier one
// are done. At most `window` tasks are held at once (given and not yet taken
// back), so memory follows the window, not the number of tasks: work never
// runs further ahead of the oldest unfinished task than the window allows.
//
// One thread (the owner) gives tasks and takes results; the workers block
// every signal, so that the owner's thread takes them.
template <class Result>
class OrderedPool {
 public:
  using Task = std::function<Result()>;
  // A task's place in the order.
  using Place = std::uint64_t;
  // Called on a worker's thread, outside the pool's lock, when the next
  // result in order has become ready.
  using Ready = std::function<void()>;

  // Starts `workers` threads for a window of `window` tasks. Throws
  // SystemFailure when a thread cannot start. REQUIRES: workers >= 1 and
  // window >= 1.
  OrderedPool(std::size_t workers, std::size_t window, Ready ready) : window_(window), ready_(std::move(ready)) {
    slots_.resize(window);
    try {
      for (std::size_t i = 0; i < workers; ++i) workers_.push_back(thread_without_signals([this] { work(); }));
    } catch (const std::system_error& error) {
      stop();
      throw SystemFailure("cannot start a worker thread: " + own(error.code().message()));
    }
  }

  // Lets each worker finish the task it is running (see stopping()), drops
  // the tasks not yet started and the results not taken, and joins the workers.
  ~OrderedPool() { stop(); }

  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Whether a task can be given now without passing the window.
  bool has_room() const {
    const std::lock_guard lock(mutex_);
    return given_ - taken_ < window_;
  }

  // Whether every task given has been taken back.
  bool empty() const {
    const std::lock_guard lock(mutex_);
    return given_ == taken_;
  }

  // A place in the order for a task to be given later (when what it works
  // on has come), in the window like any task. REQUIRES: has_room().
  Place reserve() {
    const std::lock_guard lock(mutex_);
    return given_++;
  }

  // Gives the task for a reserved place; from any thread. Tasks start in the
  // order they are given. REQUIRES: `place` came from reserve() and was not
  // filled yet.
  void fill(Place place, Task task) {
    {
      const std::lock_guard lock(mutex_);
      slots_[place % window_] = std::move(task);
      runnable_.push_back(place);
    }
    task_given_.notify_one();
  }

  // Queues a task in the next place. REQUIRES: has_room().
  void submit(Task task) { fill(reserve(), std::move(task)); }

  // The results that are ready, in order, from the next one to take up to the
  // first that is not done; empty when the next one is not done, and only
  // then is Ready sure to be called when it is. Throws what a task threw, in
  // its place in the order.
  std::vector<Result> take_ready() {
    std::vector<Result> ready;
    std::exception_ptr failure;
    {
      const std::lock_guard lock(mutex_);
      while (taken_ < given_ && !failure) {
        Slot& slot = slots_[taken_ % window_];
        if (std::holds_alternative<Result>(slot)) {
          ready.push_back(std::move(std::get<Result>(slot)));
        } else if (std::holds_alternative<std::exception_ptr>(slot) && ready.empty()) {
          failure = std::get<std::exception_ptr>(slot);  // else thrown at the next call, once these are out
        } else {
          break;
        }
        slot = std::monostate{};
        ++taken_;
      }
    }
    if (failure) std::rethrow_exception(failure);
    return ready;
  }

  // True once the pool is going: a long task may end early, its result unused.
  bool stopping() const { return stopping_.load(std::memory_order_relaxed); }

 private:
  using Slot = std::variant<std::monostate, Task, Result, std::exception_ptr>;

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      task_given_.wait(lock, [this] { return stopping() || !runnable_.empty(); });
      if (stopping()) return;
      const Place index = runnable_.front();
      runnable_.pop_front();
      Slot& slot = slots_[index % window_];
      Task task = std::move(std::get<Task>(slot));
      slot = std::monostate{};
      lock.unlock();
      Slot outcome;
      try {
        outcome = task();
      } catch (...) {
        outcome = std::current_exception();
      }
      task = nullptr;  // what it holds goes outside the lock
      lock.lock();
      slot = std::move(outcome);
      if (index != taken_) continue;
      lock.unlock();
      ready_();
      lock.lock();
    }
  }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    task_given_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  const std::size_t window_;
  const Ready ready_;
  mutable std::mutex mutex_;
  std::condition_variable task_given_;
  std::vector<Slot> slots_;
  std::uint64_t given_ = 0;     // places given out
  std::deque<Place> runnable_;  // places whose task waits for a worker
  std::uint64_t taken_ = 0;     // results taken back
  std::atomic<bool> stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace daxl::cli
