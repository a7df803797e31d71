#include "daxl/cli/batch/ordered_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace daxl::cli {
namespace {

// A count that threads raise and tests wait on, without timeouts.
class Counter {
 public:
  void raise() {
    {
      const std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  int value() {
    const std::lock_guard lock(mutex_);
    return count_;
  }
  void wait_for(int value) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= value; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A gate that tasks wait at until the test opens it.
class Gate {
 public:
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

struct PoolTest : ::testing::Test {
  // Takes results until `count` have come, waiting for the pool's word
  // between tries.
  std::vector<int> take(OrderedPool<int>& pool, std::size_t count) {
    std::vector<int> taken;
    while (taken.size() < count) {
      const int seen = ready.value();
      const std::vector<int> got = pool.take_ready();
      taken.insert(taken.end(), got.begin(), got.end());
      if (got.empty()) ready.wait_for(seen + 1);
    }
    return taken;
  }
  OrderedPool<int>::Ready on_ready() {
    return [this] { ready.raise(); };
  }
  Counter ready;
};

// The first task is the slowest: the others finish first, yet nothing is
// handed back before it, and then everything comes in the order given.
TEST_F(PoolTest, ResultsInTheOrderGivenWhateverOrderTheyFinishIn) {
  Gate first;
  Counter finished;
  OrderedPool<int> pool(4, 8, on_ready());
  pool.submit([&] {
    first.pass();
    return 0;
  });
  for (int i = 1; i < 6; ++i) {
    pool.submit([&finished, i] {
      finished.raise();
      return i;
    });
  }
  finished.wait_for(5);
  EXPECT_TRUE(pool.take_ready().empty());
  first.open();
  EXPECT_EQ(take(pool, 6), std::vector<int>({0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(pool.empty());
}

// In the order done, the slow first task holds back no other result: each
// comes as it ends, and the first once it does.
TEST_F(PoolTest, InTheOrderDoneEachResultComesAsItEnds) {
  Gate first;
  OrderedPool<int> pool(2, 8, on_ready(), std::numeric_limits<std::size_t>::max(), nullptr,
                        OrderedPool<int>::Order::Done);
  pool.submit([&] {
    first.pass();
    return 0;
  });
  for (int i = 1; i < 6; ++i) pool.submit([i] { return i; });
  std::vector<int> early = take(pool, 5);
  std::sort(early.begin(), early.end());
  EXPECT_EQ(early, std::vector<int>({1, 2, 3, 4, 5}));
  EXPECT_FALSE(pool.empty());
  first.open();
  EXPECT_EQ(take(pool, 1), std::vector<int>({0}));
  EXPECT_TRUE(pool.empty());
}

// What a place holds counts until its result is taken, with the costs of
// the tasks given: a few large requests waiting leave no room, whatever
// their count, and taking their results makes room again.
TEST_F(PoolTest, HeldBytesBoundTheRoom) {
  OrderedPool<int> pool(1, 1000, on_ready(), 100);
  const auto waiting = pool.reserve(60);
  EXPECT_TRUE(pool.has_room());
  pool.submit([] { return 1; }, 0, 50);
  EXPECT_FALSE(pool.has_room());
  pool.fill(
      waiting, [] { return 0; }, 0);
  EXPECT_EQ(take(pool, 2), std::vector<int>({0, 1}));
  EXPECT_TRUE(pool.has_room());
}

// While the oldest task is unfinished, no more than the window's tasks are
// held or started, however many workers are idle.
TEST_F(PoolTest, TheWindowBoundsTheWorkAhead) {
  Gate first;
  Counter started;
  OrderedPool<int> pool(8, 3, on_ready());
  pool.submit([&] {
    started.raise();
    first.pass();
    return 0;
  });
  for (int i = 1; pool.has_room(); ++i) {
    pool.submit([&started, i] {
      started.raise();
      return i;
    });
  }
  started.wait_for(3);
  EXPECT_FALSE(pool.has_room());
  EXPECT_EQ(started.value(), 3);
  first.open();
  EXPECT_EQ(take(pool, 3), std::vector<int>({0, 1, 2}));
  EXPECT_TRUE(pool.has_room());
}

// Results measured as their value, in bytes.
const OrderedPool<int>::Measure AS_BYTES = [](const int& result) { return static_cast<std::size_t>(result); };

// While the oldest task is unfinished, the bytes bound the work ahead as the
// window does: a task starts only while its cost fits beside the running
// costs and the results not taken, and none is given while these are over
// the bound; all comes once the oldest is done.
TEST_F(PoolTest, BytesBoundTheWorkAhead) {
  Gate first;
  Counter started, finished;
  OrderedPool<int> pool(4, 16, on_ready(), 100, AS_BYTES);
  pool.submit([&] {
    started.raise();
    first.pass();
    return 0;
  });
  for (int i = 1; i < 6; ++i) {
    pool.submit(
        [&started, &finished] {
          started.raise();
          finished.raise();
          return 120;
        },
        60);
  }
  finished.wait_for(1);
  EXPECT_EQ(started.value(), 2);  // the oldest, and one other: two costs of 60 pass 100
  // Its 120 bytes are counted once the task has returned: no more is given.
  for (int i = 0; i < 10000 && pool.has_room(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(pool.has_room());
  first.open();
  EXPECT_EQ(take(pool, 6), std::vector<int>({0, 120, 120, 120, 120, 120}));
  EXPECT_TRUE(pool.has_room());
}

// The oldest task not taken starts whatever its cost and the bytes held, and
// ahead of tasks that were queued before it and wait for bytes: else its
// results, and every one after it, could never come.
TEST_F(PoolTest, TheOldestStartsWhateverTheBytes) {
  OrderedPool<int> pool(2, 8, on_ready(), 100, AS_BYTES);
  const auto first = pool.reserve();
  pool.submit([] { return 200; });
  pool.submit([] { return 7; }, 50);  // waits: 200 held
  pool.fill(
      first, [] { return 5; }, 1000);
  EXPECT_EQ(take(pool, 3), std::vector<int>({5, 200, 7}));
  EXPECT_TRUE(pool.empty());
}

// What a task throws comes out in its place, after the results before it;
// the results after it still come.
TEST_F(PoolTest, AFailureKeepsItsPlace) {
  OrderedPool<int> pool(2, 8, on_ready());
  pool.submit([] { return 10; });
  pool.submit([]() -> int { throw std::runtime_error("task 11"); });
  pool.submit([] { return 12; });
  EXPECT_EQ(take(pool, 1), std::vector<int>({10}));
  EXPECT_THROW(take(pool, 1), std::runtime_error);
  EXPECT_EQ(take(pool, 1), std::vector<int>({12}));
  EXPECT_TRUE(pool.empty());
}

// Places reserved for tasks that come later (a fetched record) hold their
// order, whichever thread fills them and in whatever order; they count in
// the window meanwhile.
TEST_F(PoolTest, ReservedPlacesFilledLaterKeepTheirOrder) {
  OrderedPool<int> pool(2, 3, on_ready());
  const auto first = pool.reserve();
  pool.submit([] { return 1; });
  const auto third = pool.reserve();
  EXPECT_FALSE(pool.has_room());
  std::thread filler([&] {
    pool.fill(third, [] { return 2; });
    pool.fill(first, [] { return 0; });
  });
  EXPECT_EQ(take(pool, 3), std::vector<int>({0, 1, 2}));
  filler.join();
  EXPECT_TRUE(pool.empty());
}

// Thousands of short tasks through a small window: every result once, in
// order (run under ThreadSanitizer too).
TEST_F(PoolTest, ManyTasksThroughASmallWindow) {
  constexpr int COUNT = 5000;
  OrderedPool<int> pool(4, 16, on_ready());
  std::vector<int> taken;
  for (int i = 0; i < COUNT;) {
    if (pool.has_room()) {
      pool.submit([i] { return i; });
      ++i;
      continue;
    }
    const int seen = ready.value();
    const std::vector<int> got = pool.take_ready();
    taken.insert(taken.end(), got.begin(), got.end());
    if (got.empty()) ready.wait_for(seen + 1);
  }
  const std::vector<int> rest = take(pool, COUNT - taken.size());
  taken.insert(taken.end(), rest.begin(), rest.end());
  std::vector<int> expected(COUNT);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(taken, expected);
}

// A pool that goes while a task runs tells the task, which may end early;
// the tasks not started never run.
TEST_F(PoolTest, GoingWhileATaskRunsTellsIt) {
  Counter started;
  std::atomic<int> runs = 0;
  {
    OrderedPool<int>* self = nullptr;
    OrderedPool<int> pool(1, 4, on_ready());
    self = &pool;
    pool.submit([&] {
      ++runs;
      started.raise();
      while (!self->stopping()) std::this_thread::yield();
      return 0;
    });
    pool.submit([&] { return ++runs; });
    started.wait_for(1);
  }
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace daxl::cli
