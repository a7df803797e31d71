// The asset is read on a thread of its own while the caller hashes: every
// source and size gives the digest of its bytes, a source that changes or
// fails mid-way is handled on the caller's thread, a stalled one is still
// observed, signals reach the caller's thread alone, and nothing waits for a
// reader that may never return.
#include "daxl/cli/inputs/asset_hash.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <stdexcept>
#include <thread>

#include "daxl/cli/inputs/read_ahead.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/file.hpp"
#include "daxl/testing/run.hpp"

namespace daxl::cli {
namespace {

using namespace std::chrono_literals;
using testing::temp_file;

constexpr std::size_t MIB = 1024 * 1024;

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

struct Pipe {
  Pipe() {
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() { close_end(ends[0]); }
  void close_write() { close_end(ends[1]); }
  static void close_end(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int ends[2] = {-1, -1};
};

// Writes the bytes in pieces of an odd size, so that the reader sees short
// reads, then closes the pipe.
std::jthread write_in_pieces(Pipe& pipe, const std::string& bytes) {
  return std::jthread([&pipe, &bytes] {
    constexpr std::size_t PIECE = 4093;
    for (std::size_t at = 0; at < bytes.size(); at += PIECE) {
      const std::string_view piece = std::string_view(bytes).substr(at, PIECE);
      ASSERT_EQ(::write(pipe.ends[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
    pipe.close_write();
  });
}

TEST(AssetHash, FilesAndPipesOfEverySizeGiveTheDigestOfTheirBytes) {
  // Empty, around one read block, and more than the reader's ring.
  for (const std::size_t size : {MIB * 0, MIB / MIB, MIB - 1, MIB, MIB + 1, 9 * MIB + 3}) {
    SCOPED_TRACE(size);
    const std::string bytes = pattern(size);
    std::vector<std::uint64_t> seen;
    const auto observe = [&seen, size](std::uint64_t hashed, std::optional<std::uint64_t> total) {
      seen.push_back(hashed);
      EXPECT_EQ(total, size);
    };
    EXPECT_EQ(hash_file(temp_file("sizes.bin", bytes), observe), sha256(bytes));
    ASSERT_EQ(seen.empty(), size == 0);
    // In order; a count may come again when a block was slow to arrive.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    if (size > 0) {
      EXPECT_EQ(seen.back(), size);
    }

    Pipe pipe;
    const std::jthread writer = write_in_pieces(pipe, bytes);
    EXPECT_EQ(hash_descriptor(pipe.ends[0], "a pipe"), sha256(bytes));
  }
}

// The file changes once the first block is hashed, when the reader is at most
// its ring (8 MiB) ahead: the reader must follow the file as it now is, not
// the size it had. (A change inside a read in progress races the
// kernel's copy; the end-to-end tests check that it ends without a crash.)
TEST(AssetHash, FileThatChangesWhileHashedGivesTheDigestOfTheChangedFile) {
  const std::string original = pattern(16 * MIB);
  const std::string appended(MIB, 'y');
  const struct {
    const char* change;
    std::function<void(const std::string& path)> apply;
    std::string now;
  } cases[] = {
      {"shrinks", [](const std::string& path) { std::filesystem::resize_file(path, 12 * MIB); },
       original.substr(0, 12 * MIB)},
      {"grows", [&](const std::string& path) { std::ofstream(path, std::ios::app | std::ios::binary) << appended; },
       original + appended},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const std::string path = temp_file(std::string(c.change) + ".bin", original);
    std::uint64_t hashed = 0;
    const std::string digest = hash_file(path, [&](std::uint64_t so_far, std::optional<std::uint64_t>) {
      if (hashed == 0 && so_far > 0) c.apply(path);
      hashed = so_far;
    });
    EXPECT_EQ(hashed, c.now.size());
    EXPECT_EQ(digest, sha256(c.now));
  }
}

TEST(AssetHash, ReadFailureReachesTheCallerAsTheReadersFailure) {
  const std::string folder = std::filesystem::path(temp_file("folder/x", "")).parent_path().string();
  const Descriptor directory = open_for_reading(folder);
  try {
    hash_descriptor(directory.get(), "'folder'");
    ADD_FAILURE() << "a directory was hashed";
  } catch (const SystemFailure& failure) {
    EXPECT_STREQ(failure.what(), "cannot read 'folder': Is a directory");
  }
}

// A source that stalls is observed while it stalls, not only when a block
// comes, so that a progress line can show the stall.
TEST(AssetHash, AStalledSourceIsObservedWhileItStalls) {
  Pipe pipe;
  ASSERT_EQ(::write(pipe.ends[1], "x", 1), 1);
  std::promise<void> stalled;
  int observed_at_one_byte = 0;  // touched by the hashing thread alone
  auto hashing = std::async(std::launch::async, [&] {
    return hash_descriptor(pipe.ends[0], "a pipe", [&](std::uint64_t hashed, std::optional<std::uint64_t>) {
      if (hashed == 1 && ++observed_at_one_byte == 3) stalled.set_value();
    });
  });
  const bool observed = stalled.get_future().wait_for(10s) == std::future_status::ready;
  pipe.close_write();  // ends the hash either way
  EXPECT_TRUE(observed) << "the stall went unseen";
  EXPECT_EQ(hashing.get(), sha256("x"));
}

// The reader thread blocks every signal, so that a handler (the progress
// line's, erasing it) runs on the caller's thread alone; the caller's own
// mask is as it was.
TEST(AssetHash, TheReaderThreadTakesNoSignals) {
  const auto threads = [] {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
      ids.insert(entry.path().filename().string());
    return ids;
  };
  sigset_t callers_mask;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &callers_mask), 0);
  Pipe pipe;
  // ThreadSanitizer starts a thread of its own beside a program's first:
  // one started and ended here first keeps it out of the count.
  std::thread([] {}).join();
  const std::set<std::string> before = threads();
  ReadAhead reader(pipe.ends[0], "a pipe");
  std::vector<std::string> started;
  std::ranges::set_difference(threads(), before, std::back_inserter(started));
  ASSERT_EQ(started.size(), 1U);
  std::ifstream status("/proc/self/task/" + started[0] + "/status");
  std::string line;
  while (std::getline(status, line) && !line.starts_with("SigBlk:")) {
  }
  ASSERT_TRUE(line.starts_with("SigBlk:")) << "no mask for the reader";
  const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGWINCH, SIGCONT, SIGHUP, SIGUSR1})
    EXPECT_TRUE(blocked >> (signal - 1) & 1) << "signal " << signal << " is not blocked: " << line;
  sigset_t mask_now;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &mask_now), 0);
  for (const int signal : {SIGINT, SIGTSTP, SIGWINCH, SIGUSR1})
    EXPECT_EQ(sigismember(&mask_now, signal), sigismember(&callers_mask, signal)) << signal;
  pipe.close_write();
  EXPECT_EQ(reader.next(10s), std::string_view());
}

// A caller that leaves early (its observer threw) must not wait for a read
// that has no end in sight: here a pipe whose writer stays silent.
TEST(AssetHash, LeavingEarlyDoesNotWaitForAReadThatHangs) {
  Pipe pipe;
  ASSERT_EQ(::write(pipe.ends[1], "x", 1), 1);
  auto hashing = std::async(std::launch::async, [&pipe] {
    return hash_descriptor(pipe.ends[0], "a pipe",
                           [](std::uint64_t, std::optional<std::uint64_t>) { throw std::runtime_error("left"); });
  });
  const bool returned = hashing.wait_for(10s) == std::future_status::ready;
  pipe.close_write();  // ends the read either way
  ASSERT_TRUE(returned) << "the caller waited for the reader";
  EXPECT_THROW(hashing.get(), std::runtime_error);
}

// Ctrl-C ends a run that waits for its asset at once, whichever thread it
// reaches: nothing may block or hold the default action.
TEST(AssetHash, InterruptEndsARunThatWaitsForItsAsset) {
  Pipe asset;
  const std::string record = temp_file("interrupted.txt", "Version: DAXL-1\n");
  const pid_t pid = testing::start_program(DAXL_BINARY, {"verify", record, "--asset", "-"}, {asset.ends[0], -1, -1});
  asset.close_read();

  // Interrupt once the reader thread is running, so that both threads wait.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  const auto thread_count = [&] {
    std::error_code error;
    const auto entries = std::filesystem::directory_iterator(tasks, error);
    return error ? 0 : std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
  };
  while (thread_count() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  // At least: a sanitizer may run a thread of its own.
  EXPECT_GE(thread_count(), 2) << "the reader thread never started";
  ::kill(pid, SIGINT);

  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  if (std::chrono::steady_clock::now() >= deadline) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "Ctrl-C did not end the run";
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

}  // namespace
}  // namespace daxl::cli
