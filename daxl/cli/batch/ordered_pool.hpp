#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "daxl/cli/base/signal_mask.hpp"
#include "daxl/core/failure.hpp"

namespace daxl::cli {

// Runs tasks on a fixed set of worker threads and gives their results back in
// the order the tasks were given, each as soon as it and every earlier one
// are done. At most `window` tasks are held at once (given and not yet taken
// back), so memory follows the window, not the number of tasks: work never
// runs further ahead of the oldest unfinished task than the window allows.
// Memory is bounded by bytes too: each task comes with the bytes it may take
// while it runs (its cost), each result is measured once done, and a task
// starts only while the costs of the running tasks, the results not taken and
// its own fit in `max_bytes`, but for the oldest task not taken, which always
// starts, so that the results keep coming. Tasks that wait for bytes wait in
// order.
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
  // The bytes a result holds until it is taken; called on a worker's thread.
  using Measure = std::function<std::size_t(const Result&)>;

  // Starts `workers` threads for a window of `window` tasks whose costs and
  // results take at most `max_bytes`, each result as `measure` gives it (none:
  // results take nothing). Throws SystemFailure when a thread cannot start.
  // REQUIRES: workers >= 1 and window >= 1.
  OrderedPool(std::size_t workers, std::size_t window, Ready ready,
              std::size_t max_bytes = std::numeric_limits<std::size_t>::max(), Measure measure = nullptr)
      : window_(window), max_bytes_(max_bytes), ready_(std::move(ready)), measure_(std::move(measure)) {
    slots_.resize(window);
    result_bytes_.resize(window);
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

  // Whether a task can be given now without passing the window: by count,
  // and while the results not taken leave bytes for more.
  bool has_room() const {
    const std::lock_guard lock(mutex_);
    return given_ - taken_ < window_ && held_bytes_ < max_bytes_;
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

  // Gives the task for a reserved place, with the bytes it may take while it
  // runs; from any thread. Tasks start in the order they are given, but for
  // the oldest not taken. REQUIRES: `place` came from reserve() and was not
  // filled yet.
  void fill(Place place, Task task, std::size_t cost = 0) {
    {
      const std::lock_guard lock(mutex_);
      slots_[place % window_] = std::move(task);
      runnable_.push_back({place, cost});
    }
    task_given_.notify_one();
  }

  // Queues a task in the next place, as fill does. REQUIRES: has_room().
  void submit(Task task, std::size_t cost = 0) { fill(reserve(), std::move(task), cost); }

  // The results that are ready, in order, from the next one to take up to the
  // first that is not done; empty when the next one is not done, and only
  // then is Ready sure to be called when it is. Throws what a task threw, in
  // its place in the order.
  std::vector<Result> take_ready() {
    std::vector<Result> ready;
    std::exception_ptr failure;
    bool wake = false;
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
        held_bytes_ -= std::exchange(result_bytes_[taken_ % window_], 0);
        ++taken_;
      }
      // Bytes were freed and the oldest task is another: a task waiting for
      // either may start.
      wake = waiting_for_bytes_ > 0 && (!ready.empty() || failure);
    }
    if (wake) task_given_.notify_all();
    if (failure) std::rethrow_exception(failure);
    return ready;
  }

  // True once the pool is going: a long task may end early, its result unused.
  bool stopping() const { return stopping_.load(std::memory_order_relaxed); }

 private:
  using Slot = std::variant<std::monostate, Task, Result, std::exception_ptr>;

  // A task given and not yet started.
  struct Runnable {
    Place place;
    std::size_t cost;
  };

  // Takes out of the queue the task that may start now: the next in order
  // when its cost fits beside the bytes taken, else the oldest not taken
  // when it is queued; none else. REQUIRES: the lock is held.
  std::optional<Runnable> take_startable() {
    if (runnable_.empty()) return std::nullopt;
    auto next = runnable_.begin();
    const std::size_t taken_bytes = running_bytes_ + held_bytes_;
    if (taken_bytes > max_bytes_ || next->cost > max_bytes_ - taken_bytes)
      next = std::find_if(runnable_.begin(), runnable_.end(), [this](const Runnable& r) { return r.place == taken_; });
    if (next == runnable_.end()) return std::nullopt;
    const Runnable startable = *next;
    runnable_.erase(next);
    return startable;
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      std::optional<Runnable> next;
      while (!stopping() && !(next = take_startable())) {
        const bool for_bytes = !runnable_.empty();
        waiting_for_bytes_ += for_bytes;
        task_given_.wait(lock);
        waiting_for_bytes_ -= for_bytes;
      }
      if (stopping()) return;
      const Place index = next->place;
      running_bytes_ += next->cost;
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
      const std::size_t bytes =
          measure_ && std::holds_alternative<Result>(outcome) ? measure_(std::get<Result>(outcome)) : 0;
      lock.lock();
      running_bytes_ -= next->cost;
      held_bytes_ += bytes;
      result_bytes_[index % window_] = bytes;
      slot = std::move(outcome);
      if (next->cost > 0 && waiting_for_bytes_ > 0) task_given_.notify_all();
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
  const std::size_t max_bytes_;
  const Ready ready_;
  const Measure measure_;
  mutable std::mutex mutex_;
  std::condition_variable task_given_;  // a task given, or bytes freed for one
  std::vector<Slot> slots_;
  std::vector<std::size_t> result_bytes_;  // of each slot's result, as measured
  std::uint64_t given_ = 0;                // places given out
  std::deque<Runnable> runnable_;          // tasks that wait for a worker
  std::uint64_t taken_ = 0;                // results taken back
  std::size_t running_bytes_ = 0;          // the costs of the tasks running
  std::size_t held_bytes_ = 0;             // the results not taken
  std::size_t waiting_for_bytes_ = 0;      // workers that wait while tasks are queued
  std::atomic<bool> stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace daxl::cli
