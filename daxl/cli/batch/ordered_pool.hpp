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
// are done (Order::Given), or each as soon as it is done (Order::Done). At
// most `window` tasks are held at once (given and not yet taken back), and
// memory is bounded by bytes: a place holds the bytes its owner says it
// holds until its result is taken, each task comes with the bytes it may
// take while it runs (its cost, counted from when it is given until it
// ends), and each result is measured once done. has_room() is false while
// these reach `max_bytes`, so memory follows the bound, not the number of
// tasks, and a slow task holds back later work only once the bytes are
// spent. A task starts only while the costs of the running tasks, the results
// not taken and its own fit in `max_bytes`, but for the oldest task not
// taken, which always starts, so that the results keep coming. Tasks that
// wait for bytes wait in order.
//
// One thread (the owner) gives tasks and takes results; the workers block
// every signal, so that the owner's thread takes them.
template <class Result>
class OrderedPool {
 public:
  using Task = std::function<Result()>;
  // A task's place in the order.
  using Place = std::uint64_t;
  // Which result is ready to be taken: the next in the order given, or any.
  enum class Order { Given, Done };
  // Called on a worker's thread, outside the pool's lock, when a result has
  // become ready to take.
  using Ready = std::function<void()>;
  // The bytes a result holds until it is taken; called on a worker's thread.
  using Measure = std::function<std::size_t(const Result&)>;

  // Starts `workers` threads for a window of `window` tasks whose places,
  // costs and results take at most `max_bytes`, each result as `measure`
  // gives it (none: results take nothing), taken back in `order`. Throws
  // SystemFailure when a thread cannot start.
  // REQUIRES: workers >= 1 and window >= 1.
  OrderedPool(std::size_t workers, std::size_t window, Ready ready,
              std::size_t max_bytes = std::numeric_limits<std::size_t>::max(), Measure measure = nullptr,
              Order order = Order::Given)
      : window_(window), max_bytes_(max_bytes), ready_(std::move(ready)), measure_(std::move(measure)), order_(order) {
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
  // and while what is held leaves bytes for more.
  bool has_room() const {
    const std::lock_guard lock(mutex_);
    return given_ - taken_ < window_ && held_bytes_ + given_costs_ + result_bytes_ < max_bytes_;
  }

  // Whether every task given has been taken back.
  bool empty() const {
    const std::lock_guard lock(mutex_);
    return given_ == taken_;
  }

  // The oldest place whose result is not taken yet; the next place to give
  // when every result is taken.
  Place oldest() const {
    const std::lock_guard lock(mutex_);
    return taken_;
  }

  // A place in the order for a task to be given later (when what it works
  // on has come), in the window like any task, holding `held` bytes until
  // its result is taken. REQUIRES: has_room().
  Place reserve(std::size_t held = 0) {
    const std::lock_guard lock(mutex_);
    entries_.push_back({std::monostate{}, held, 0});
    held_bytes_ += held;
    return given_++;
  }

  // Gives the task for a reserved place, with the bytes it may take while it
  // runs; from any thread. Tasks start in the order they are given, but for
  // the oldest not taken. REQUIRES: `place` came from reserve() and was not
  // filled yet.
  void fill(Place place, Task task, std::size_t cost = 0) {
    {
      const std::lock_guard lock(mutex_);
      entry(place).slot = std::move(task);
      given_costs_ += cost;
      runnable_.push_back({place, cost});
    }
    task_given_.notify_one();
  }

  // Queues a task in the next place, as reserve and fill do. REQUIRES:
  // has_room().
  void submit(Task task, std::size_t cost = 0, std::size_t held = 0) { fill(reserve(held), std::move(task), cost); }

  // The results that are ready: in the order given, from the next one to take
  // up to the first that is not done; in the order done, every one done.
  // Empty when none is ready, and only then is Ready sure to be called when
  // one is. Throws what a task threw, in its place in the order.
  std::vector<Result> take_ready() {
    std::vector<Result> ready;
    std::exception_ptr failure;
    bool wake = false;
    {
      const std::lock_guard lock(mutex_);
      const auto take = [&](Place place) {
        Entry& taken = entry(place);
        if (std::holds_alternative<Result>(taken.slot)) {
          ready.push_back(std::move(std::get<Result>(taken.slot)));
        } else if (std::holds_alternative<std::exception_ptr>(taken.slot) && ready.empty()) {
          failure = std::get<std::exception_ptr>(taken.slot);  // else thrown at the next call, once these are out
        } else {
          return false;
        }
        taken.slot = Taken{};
        held_bytes_ -= std::exchange(taken.held, 0);
        result_bytes_ -= std::exchange(taken.result_bytes, 0);
        return true;
      };
      if (order_ == Order::Given) {
        while (taken_ < given_ && !failure && take(taken_)) drop_taken();
      } else {
        std::size_t done = 0;
        while (done < done_.size() && !failure && take(done_[done])) ++done;
        done_.erase(done_.begin(), done_.begin() + static_cast<std::ptrdiff_t>(done));
        drop_taken();
      }
      // Bytes were freed and the oldest task may be another: a task waiting
      // for either may start.
      wake = waiting_for_bytes_ > 0 && (!ready.empty() || failure);
    }
    if (wake) task_given_.notify_all();
    if (failure) std::rethrow_exception(failure);
    return ready;
  }

  // True once the pool is going: a long task may end early, its result unused.
  bool stopping() const { return stopping_.load(std::memory_order_relaxed); }

 private:
  // A place whose result was taken out of order, while an older one is not.
  struct Taken {};
  using Slot = std::variant<std::monostate, Task, Result, std::exception_ptr, Taken>;

  // A place given and not yet dropped.
  struct Entry {
    Slot slot;
    std::size_t held = 0;          // as its owner said
    std::size_t result_bytes = 0;  // as measured
  };

  // REQUIRES: the lock is held, and `place` is given and not dropped.
  Entry& entry(Place place) { return entries_[static_cast<std::size_t>(place - taken_)]; }

  // Drops the places at the front whose results are taken. REQUIRES: the
  // lock is held.
  void drop_taken() {
    while (!entries_.empty() && std::holds_alternative<Taken>(entries_.front().slot)) {
      entries_.pop_front();
      ++taken_;
    }
  }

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
    const std::size_t taken_bytes = running_bytes_ + result_bytes_;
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
      Task task = std::move(std::get<Task>(entry(index).slot));
      entry(index).slot = std::monostate{};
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
      given_costs_ -= next->cost;
      result_bytes_ += bytes;
      // The entry is looked up again: the deque may have grown meanwhile.
      entry(index).result_bytes = bytes;
      entry(index).slot = std::move(outcome);
      if (next->cost > 0 && waiting_for_bytes_ > 0) task_given_.notify_all();
      if (order_ == Order::Done) done_.push_back(index);
      if (order_ == Order::Given && index != taken_) continue;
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
  const Order order_;
  mutable std::mutex mutex_;
  std::condition_variable task_given_;  // a task given, or bytes freed for one
  std::deque<Entry> entries_;           // the places from taken_ to given_
  std::uint64_t given_ = 0;             // places given out
  std::deque<Runnable> runnable_;       // tasks that wait for a worker
  std::vector<Place> done_;             // in the order done: done and not taken
  std::uint64_t taken_ = 0;             // the oldest place not dropped
  std::size_t held_bytes_ = 0;          // what the places not taken hold
  std::size_t given_costs_ = 0;         // the costs of the tasks given and not ended
  std::size_t running_bytes_ = 0;       // the costs of the tasks running
  std::size_t result_bytes_ = 0;        // the results not taken
  std::size_t waiting_for_bytes_ = 0;   // workers that wait while tasks are queued
  std::atomic<bool> stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace daxl::cli
