/*
 * Checks the hash progress line three ways: progress_text's wording and arithmetic, HashProgress
 * writing into a pipe on a fixed clock, and the real program under script(1), where standard error
 * is a terminal. A slow process substitution makes hashing outlast the one-second delay, so the
 * line really appears.
 */
#include "daxl/cli/progress.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "daxl/testing/run.hpp"

namespace daxl::cli {
namespace {

using namespace std::chrono_literals;
using Clock = HashProgress::Clock;

constexpr std::uint64_t GIB = 1024ULL * 1024 * 1024;

TEST(ProgressText, SizesPercentageRateAndTimeLeft) {
  EXPECT_EQ(progress_text(3 * GIB / 2, 3 * GIB, 1s),
            "hashing the asset: 1.5 GiB of 3.0 GiB (50%), 1.5 GiB/s, 0:01 left");
  // 140 GiB left at 512 MiB/s is 280 s, shown as 4:40; the percentage is whole-number division, so
  // 1 of 141 gives 0%.
  EXPECT_EQ(progress_text(GIB, 141 * GIB, 2s), "hashing the asset: 1.0 GiB of 141.0 GiB (0%), 512.0 MiB/s, 4:40 left");
  EXPECT_EQ(progress_text(GIB, 4000 * GIB, 1s), "hashing the asset: 1.0 GiB of 3.9 TiB (0%), 1.0 GiB/s, 1:06:39 left");
  // Standard input, or a file that grew past its size: no total, no time left.
  EXPECT_EQ(progress_text(2048, std::nullopt, 2s), "hashing the asset: 2.0 KiB, 1.0 KiB/s");
  // More hashed than the stated total drops both the total and the time left, as if no total were
  // known.
  EXPECT_EQ(progress_text(2 * GIB, GIB, 1s), "hashing the asset: 2.0 GiB, 2.0 GiB/s");
}

// What the progress line writes, read back from a pipe.
class ProgressLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(fds_), 0);
    // A non-blocking read end lets written() stop at an empty pipe instead of waiting for more.
    ASSERT_EQ(::fcntl(fds_[0], F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  std::string written() {
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds_[0], buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<std::size_t>(got));
    return out;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(ProgressLine, AppearsAfterTheDelayRedrawsAtIntervalsAndIsErased) {
  const Clock::time_point start{};
  {
    HashProgress progress(fds_[1], {1000ms, 200ms}, start);
    progress.observe(GIB / 2, 4 * GIB, start + 900ms);
    EXPECT_EQ(written(), "") << "a short hash shows nothing";
    // Exactly at the delay the line is drawn: 1 GiB in 1 s is 1 GiB/s, so the 3 GiB left take 3 s.
    progress.observe(GIB, 4 * GIB, start + 1000ms);
    EXPECT_EQ(written(), "\rhashing the asset: 1.0 GiB of 4.0 GiB (25%), 1.0 GiB/s, 0:03 left\x1b[K");
    // Only 100 ms after the last draw, which is under the 200 ms interval.
    progress.observe(GIB + 1, 4 * GIB, start + 1100ms);
    EXPECT_EQ(written(), "") << "redrawn only a few times a second";
    progress.observe(2 * GIB, 4 * GIB, start + 1250ms);
    EXPECT_TRUE(written().starts_with("\rhashing the asset: 2.0 GiB of 4.0 GiB (50%)"));
  }
  EXPECT_EQ(written(), "\r\x1b[K");
}

TEST_F(ProgressLine, AQuickHashLeavesNothingToErase) {
  {
    // Default timing starts the clock now, so an immediate observe falls inside the one-second
    // delay, and nothing is drawn or erased.
    HashProgress progress(fds_[1]);
    progress.observe(GIB, GIB);
  }
  EXPECT_EQ(written(), "");
}

}  // namespace
}  // namespace daxl::cli

namespace daxl::cli {
namespace {

// The real program with standard error on a terminal (script(1) gives it one)
// and an asset that takes longer than the delay to arrive.
testing::RunResult verify_slow_asset(const std::string& options, bool on_terminal) {
  // The line drawn after the delay reports all 8 bytes and no total; 2>&1 puts it in one stream
  // with the report, so their order can be checked.
  const std::string run = testing::temp_file(
      "progress/run.sh", "\"$1\" verify '" + testing::source_path("testdata/samples/valid.txt") + "' " + options +
                             " --asset <(printf test; sleep 1.5; printf more) 2>&1\n");
  if (!on_terminal) return testing::run_shell("bash '" + run + "' \"$DAXL\"");
  return testing::run_shell("script -qec \"bash '" + run + "' '$DAXL'\" /dev/null");
}

TEST(ProgressOnATerminal, ShownWhileHashingAndErasedBeforeTheReport) {
  const auto shown = verify_slow_asset("", true);
  const std::size_t line = shown.out.find("\rhashing the asset: 8 B, ");
  ASSERT_NE(line, std::string::npos) << shown.out;
  const std::size_t erased = shown.out.find("\r\x1b[K", line);
  ASSERT_NE(erased, std::string::npos) << shown.out;
  EXPECT_LT(erased, shown.out.find("DAXL verification: INVALID")) << shown.out;

  // Neither --no-progress nor a standard error that is no terminal may write the line or any
  // escape byte, yet both still report.
  for (const auto& quiet : {verify_slow_asset("--no-progress", true), verify_slow_asset("", false)}) {
    EXPECT_EQ(quiet.out.find("hashing"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find('\x1b'), std::string::npos) << quiet.out;
    EXPECT_NE(quiet.out.find("DAXL verification: INVALID"), std::string::npos) << quiet.out;
  }
}

// Ctrl-C while the line is shown erases it and still ends the run at once,
// by the signal; a run that was started with Ctrl-C ignored keeps ignoring it.
TEST(ProgressOnATerminal, CtrlCErasesTheLineAndEndsTheRun) {
  // timeout sends SIGINT at 1.8 s, after the line appears and while the asset still sleeps, so the
  // run must die by the signal: status 130. The background run ignores SIGINT, so its kill changes
  // nothing.
  const std::string run = testing::temp_file(
      "progress/interrupt.sh",
      "asset() { printf test; sleep 1.2; printf more; sleep 3; }\n"
      "timeout --preserve-status -s INT 1.8 \"$1\" verify '" +
          testing::source_path("testdata/samples/valid.txt") +
          "' --asset <(asset)\n"
          "echo \" status $?\"\n"
          // A command in the background of a script starts with Ctrl-C ignored.
          "\"$1\" verify --json '" +
          testing::source_path("testdata/samples/valid.txt") +
          "' --asset <(asset) > report.json &\n"
          "sleep 1.8; kill -INT $!; wait $!; echo \" status $?\"; grep -c asset_sha256 report.json\n");
  const std::string folder = std::filesystem::path(run).parent_path().string();
  const auto result = testing::run_shell("cd '" + folder + "' && script -qec \"bash '" + run + "' '$DAXL'\" /dev/null");
  const std::size_t line = result.out.find("\rhashing the asset: 8 B, ");
  ASSERT_NE(line, std::string::npos) << result.out;
  // The line's clear-to-end, then the handler's erase, then the status: the signal came while the
  // line was shown.
  EXPECT_NE(result.out.find("\x1b[K\r\x1b[K status 130", line), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" status 1\r\n1\r\n"), std::string::npos) << "the ignoring run went on: " << result.out;
}

}  // namespace
}  // namespace daxl::cli
