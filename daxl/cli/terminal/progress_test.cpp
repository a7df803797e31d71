#include "daxl/cli/terminal/progress.hpp"
#include "daxl/cli/terminal/progress_text.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "daxl/testing/environment.hpp"
#include "daxl/testing/run.hpp"
#include "daxl/testing/screen.hpp"

namespace daxl::cli {
namespace {

using namespace std::chrono_literals;
using Clock = TerminalProgress::Clock;

// Tells the line how a hash stands, as the hashing of an asset does.
void observe_hash(TerminalProgress& progress, std::uint64_t hashed, std::optional<std::uint64_t> total,
                  Clock::time_point now) {
  progress.observe([&](Clock::duration elapsed,
                       std::size_t max_width) { return hash_progress_text(hashed, total, elapsed, max_width); },
                   now);
}

constexpr std::uint64_t GIB = 1024ULL * 1024 * 1024;

TEST(ProgressText, SizesPercentageRateAndTimeLeft) {
  EXPECT_EQ(hash_progress_text(3 * GIB / 2, 3 * GIB, 1s),
            "hashing the asset: 1.5 GiB of 3.0 GiB (50%), 1.5 GiB/s, 0:01 left");
  EXPECT_EQ(hash_progress_text(GIB, 141 * GIB, 2s),
            "hashing the asset: 1.0 GiB of 141.0 GiB (0%), 512.0 MiB/s, 4:40 left");
  EXPECT_EQ(hash_progress_text(GIB, 4000 * GIB, 1s),
            "hashing the asset: 1.0 GiB of 3.9 TiB (0%), 1.0 GiB/s, 1:06:39 left");
  // Standard input, or a file that grew past its size: no total, no time left.
  EXPECT_EQ(hash_progress_text(2048, std::nullopt, 2s), "hashing the asset: 2.0 KiB, 1.0 KiB/s");
  EXPECT_EQ(hash_progress_text(2 * GIB, GIB, 1s), "hashing the asset: 2.0 GiB, 2.0 GiB/s");
}

// A narrow terminal loses the trailing parts, the last first, never a part of
// one; the first part fits the narrowest terminal that gets a line at all.
TEST(ProgressText, FittedByLeavingOutTrailingParts) {
  const struct {
    std::uint64_t hashed;
    std::optional<std::uint64_t> total;
    std::size_t max_width;
    std::string text;
  } cases[] = {
      {GIB, 4 * GIB, 65, "hashing the asset: 1.0 GiB of 4.0 GiB (25%), 1.0 GiB/s, 0:03 left"},
      {GIB, 4 * GIB, 64, "hashing the asset: 1.0 GiB of 4.0 GiB (25%), 1.0 GiB/s"},
      {GIB, 4 * GIB, 54, "hashing the asset: 1.0 GiB of 4.0 GiB (25%), 1.0 GiB/s"},
      {GIB, 4 * GIB, 53, "hashing the asset: 1.0 GiB of 4.0 GiB (25%)"},
      {GIB, 4 * GIB, 42, "hashing the asset: 1.0 GiB"},
      {GIB, std::nullopt, 37, "hashing the asset: 1.0 GiB, 1.0 GiB/s"},
      {GIB, std::nullopt, 36, "hashing the asset: 1.0 GiB"},
      {~0ULL, std::nullopt, PROGRESS_MIN_COLUMNS - 1, "hashing the asset: 16777216.0 TiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(hash_progress_text(c.hashed, c.total, 1s, c.max_width), c.text) << c.max_width;
}

// What the progress line writes, read back from a pipe, with the terminal it
// believes it draws on given by the test.
class ProgressLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(fds_), 0);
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
  TerminalProgress::Probe probe() {
    return [this](int fd) {
      EXPECT_EQ(fd, fds_[1]);
      return terminal_;
    };
  }
  int fds_[2] = {-1, -1};
  TerminalState terminal_{true, 100};
  const Clock::time_point start_{};
};

TEST_F(ProgressLine, AppearsAfterTheDelayRedrawsAtIntervalsAndIsErased) {
  {
    TerminalProgress progress(fds_[1], {1000ms, 200ms}, start_, probe());
    observe_hash(progress, GIB / 2, 4 * GIB, start_ + 900ms);
    EXPECT_EQ(written(), "") << "a short hash shows nothing";
    observe_hash(progress, GIB, 4 * GIB, start_ + 1000ms);
    EXPECT_EQ(written(), "\rhashing the asset: 1.0 GiB of 4.0 GiB (25%), 1.0 GiB/s, 0:03 left\x1b[K");
    observe_hash(progress, GIB + 1, 4 * GIB, start_ + 1100ms);
    EXPECT_EQ(written(), "") << "redrawn only a few times a second";
    observe_hash(progress, 2 * GIB, 4 * GIB, start_ + 1250ms);
    EXPECT_TRUE(written().starts_with("\rhashing the asset: 2.0 GiB of 4.0 GiB (50%)"));
  }
  EXPECT_EQ(written(), "\r\x1b[K");
}

// Ctrl-Z stops the work; the time it stays stopped is no working time, or the
// rate shown once it runs again would be too low. The line lives in a child,
// which stops itself as Ctrl-Z would stop it and is continued 2 s later.
TEST_F(ProgressLine, TimeStoppedByCtrlZIsLeftOut) {
  struct sigaction action {};
  ::sigaction(SIGTSTP, nullptr, &action);
  if (action.sa_handler != SIG_DFL) GTEST_SKIP() << "SIGTSTP is not at its default action here";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own, whose parent is in another: the kernel discards
    // Ctrl-Z's signal in a group that no shell watches (an orphaned one,
    // such as a test run's under nohup or a CI runner's).
    ::setpgid(0, 0);
    Clock::duration elapsed{};
    {
      TerminalProgress progress(fds_[1], {0ms, 0ms}, Clock::now(), probe());
      ::raise(SIGTSTP);
      progress.observe([&](Clock::duration given, std::size_t) {
        elapsed = given;
        return std::string();
      });
    }
    ::_exit(elapsed < 1s ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  std::this_thread::sleep_for(2s);
  ::kill(child, SIGCONT);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stopped time counted as working time";
}

TEST_F(ProgressLine, AQuickHashLeavesNothingToErase) {
  {
    TerminalProgress progress(fds_[1], {}, Clock::now(), probe());
    observe_hash(progress, GIB, GIB, Clock::now());
  }
  EXPECT_EQ(written(), "");
}

// Other output on the terminal (a batch's result lines) takes the line off
// first; it comes back at the next observation, without waiting out the
// interval, and an erase with nothing on the screen writes nothing.
TEST_F(ProgressLine, ErasedForOtherOutputAndDrawnAgainAtTheNextObservation) {
  const std::string line = "\rhashing the asset: 1.0 GiB, 1.0 GiB/s\x1b[K";
  TerminalProgress progress(fds_[1], {0ms, 200ms}, start_, probe());
  observe_hash(progress, GIB, std::nullopt, start_ + 1s);
  EXPECT_EQ(written(), line);
  progress.erase();
  EXPECT_EQ(written(), "\r\x1b[K");
  progress.erase();
  EXPECT_EQ(written(), "");
  observe_hash(progress, GIB, std::nullopt, start_ + 1010ms);
  EXPECT_TRUE(written().starts_with("\rhashing the asset: 1.0 GiB, "));
  observe_hash(progress, GIB, std::nullopt, start_ + 1020ms);
  EXPECT_EQ(written(), "");
}

// The width is read before each draw; the line stays short of the last
// column, so it cannot wrap, and a terminal too narrow for it loses it.
TEST_F(ProgressLine, FittedToTheWidthReadBeforeEachDraw) {
  const std::string full = "hashing the asset: 1.0 GiB of 4.0 GiB (25%), 1.0 GiB/s, 0:03 left";
  const struct {
    int columns;
    std::string written;
  } steps[] = {
      {80, "\r" + full + "\x1b[K"},
      {66, "\r" + full + "\x1b[K"},
      {65, "\rhashing the asset: 1.0 GiB of 4.0 GiB (25%), 1.0 GiB/s\x1b[K"},
      {44, "\rhashing the asset: 1.0 GiB of 4.0 GiB (25%)\x1b[K"},
      {PROGRESS_MIN_COLUMNS, "\rhashing the asset: 1.0 GiB\x1b[K"},
      {PROGRESS_MIN_COLUMNS - 1, "\r\x1b[K"},  // erased, not drawn
      {30, ""},
      {0, ""},  // a terminal that does not say its width
      {80, "\r" + full + "\x1b[K"},
  };
  {
    TerminalProgress progress(fds_[1], {0ms, 0ms}, start_, probe());
    for (const auto& step : steps) {
      terminal_.columns = step.columns;
      observe_hash(progress, GIB, 4 * GIB, start_ + 1s);
      EXPECT_EQ(written(), step.written) << step.columns << " columns";
    }
  }
  EXPECT_EQ(written(), "\r\x1b[K");
}

// Outside the terminal's foreground process group (a job sent to the
// background) the line writes nothing, not even its erase: the cursor is on
// someone else's line by then.
TEST_F(ProgressLine, WritesNothingOutsideTheForeground) {
  const struct {
    bool foreground;
    std::string written;
  } steps[] = {
      {false, ""},  // started in the background
      {true, "\rhashing the asset: 1.0 GiB, 1.0 GiB/s\x1b[K"},
      {false, ""},
  };
  {
    TerminalProgress progress(fds_[1], {0ms, 0ms}, start_, probe());
    for (const auto& step : steps) {
      terminal_.foreground = step.foreground;
      observe_hash(progress, GIB, std::nullopt, start_ + 1s);
      EXPECT_EQ(written(), step.written) << step.foreground;
    }
  }
  EXPECT_EQ(written(), "");
}

// The signals that erase the line are handled while it lives, over default
// actions only, and what was there before comes back.
TEST_F(ProgressLine, HandlesItsSignalsWhileItLivesAndLeavesIgnoredOnesIgnored) {
  const auto action_of = [](int signal) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
  };
  const auto set_action = [](int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  };
  const int handled[] = {SIGQUIT, SIGTERM, SIGTSTP, SIGWINCH};
  for (const int signal : handled) set_action(signal, SIG_DFL);
  set_action(SIGINT, SIG_IGN);
  {
    const TerminalProgress progress(fds_[1], {}, start_, probe());
    for (const int signal : handled) {
      EXPECT_NE(action_of(signal), SIG_DFL) << signal;
      EXPECT_NE(action_of(signal), SIG_IGN) << signal;
    }
    EXPECT_EQ(action_of(SIGINT), SIG_IGN);
  }
  for (const int signal : handled) EXPECT_EQ(action_of(signal), SIG_DFL) << signal;
  EXPECT_EQ(action_of(SIGINT), SIG_IGN);
  set_action(SIGINT, SIG_DFL);
}

// The rule of when a line may be shown at all: asked for, on a terminal
// that can redraw a line in place.
TEST(ProgressRule, OnlyWhenAskedForOnATerminalThatCanRedraw) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const int shown_on = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(shown_on, 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const struct {
    bool requested;
    int fd;
    const char* term;
    bool shown;
  } cases[] = {
      {true, shown_on, "xterm", true},      {true, shown_on, "", true},      {false, shown_on, "xterm", false},
      {true, pipe_ends[1], "xterm", false}, {true, shown_on, "dumb", false},
  };
  for (const auto& c : cases) {
    const testing::EnvironmentOverride term({{"TERM", std::string(c.term)}});
    EXPECT_EQ(progress_on_terminal(c.fd, c.requested) != nullptr, c.shown)
        << c.requested << " " << (c.fd == shown_on ? "terminal" : "pipe") << " TERM=" << c.term;
  }
  for (const int fd : {terminal, shown_on, pipe_ends[0], pipe_ends[1]}) ::close(fd);
}

}  // namespace
}  // namespace daxl::cli

namespace daxl::cli {
namespace {

// The real program with standard error on an 80-column terminal (script(1)
// gives it one, of no size until stty sets it) and an asset that takes longer
// than the delay to arrive.
testing::RunResult verify_slow_asset(const std::string& options, bool on_terminal) {
  const std::string run = testing::temp_file(
      "progress/run.sh", "\"$1\" verify '" + testing::source_path("testdata/samples/valid.txt") + "' " + options +
                             " --asset <(printf test; sleep 1.5; printf more) 2>&1\n");
  if (!on_terminal) return testing::run_shell("bash '" + run + "' \"$DAXL\"");
  return testing::run_shell("script -qec \"stty cols 80; bash '" + run + "' '$DAXL'\" /dev/null");
}

TEST(ProgressOnATerminal, ShownWhileHashingAndErasedBeforeTheReport) {
  const auto shown = verify_slow_asset("", true);
  const std::size_t line = shown.out.find("\rhashing the asset: ");
  ASSERT_NE(line, std::string::npos) << shown.out;
  const std::size_t erased = shown.out.find("\r\x1b[K", line);
  ASSERT_NE(erased, std::string::npos) << shown.out;
  EXPECT_LT(erased, shown.out.find("DAXL verification: INVALID")) << shown.out;

  for (const auto& quiet : {verify_slow_asset("--no-progress", true), verify_slow_asset("", false)}) {
    EXPECT_EQ(quiet.out.find("hashing"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find('\x1b'), std::string::npos) << quiet.out;
    EXPECT_NE(quiet.out.find("DAXL verification: INVALID"), std::string::npos) << quiet.out;
  }
}

// Scripts below run on a terminal screen (tmux), in a folder of their own,
// with $record naming a record and these functions: `screen` prints the
// screen as it is now, `until_shown TEXT` waits until it shows TEXT,
// `until_gone ROW` until no row is ROW and `until_progress` until the
// progress line shows, each for ten seconds at most, so that a script never
// waits on time alone for what it can see. (The shell's job notices quote
// commands: their text must not look like the line.)
constexpr char SCREEN_FUNCTIONS[] = R"sh(
screen() { tmux capture-pane -p; }
until_shown() { for _ in $(seq 200); do screen | grep -qF -- "$1" && return 0; sleep 0.05; done; return 1; }
until_gone() { for _ in $(seq 200); do screen | grep -qxF -- "$1" || return 0; sleep 0.05; done; return 1; }
until_progress() { until_shown 'hashing the asset: '; }
)sh";

// A fresh folder for a script, holding a regular file of 1 TiB (sparse)
// named `huge` when one is given: its total is known, so the full line is
// wider than a narrow terminal, and hashing it ends when the script cuts it
// short (truncate -s 0), which daxl follows.
std::string script_folder(const std::string& name, const std::string& huge = "") {
  const std::string folder = "progress/" + name;
  if (huge.empty()) return std::filesystem::path(testing::temp_file(folder + "/x", "")).parent_path().string();
  const std::string path = testing::temp_file(folder + "/" + huge, "");
  std::filesystem::resize_file(path, 1ULL << 40);
  return std::filesystem::path(path).parent_path().string();
}

std::vector<std::string> on_screen(const std::string& folder, const std::string& script, int columns = 80) {
  return testing::terminal_screen("cd '" + folder + "'\nrecord='" + testing::source_path("testdata/samples/valid.txt") +
                                      "'\n" + SCREEN_FUNCTIONS + script,
                                  columns);
}

// The rows of a screen a script saved in its folder.
std::vector<std::string> saved_screen(const std::string& folder, const std::string& name) {
  std::vector<std::string> rows;
  std::string text = testing::read_text(folder + "/" + name);
  for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
    rows.push_back(text.substr(0, end));
  return rows;
}

std::vector<std::string> rows_containing(const std::vector<std::string>& screen, const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& row : screen)
    if (row.find(text) != std::string::npos) found.push_back(row);
  return found;
}

const std::vector<std::string> NO_ROWS;

// The line that once wrapped on a 50-column terminal, leaving a stale row per
// redraw above the report: now it is fitted, and gone without a trace. Widened
// to 80 columns, it is drawn whole again.
TEST(ProgressOnATerminal, FittedToANarrowTerminalAndErasedWithoutATrace) {
  const std::string folder = script_folder("fitted", "huge.bin");
  const auto screen = on_screen(folder, R"sh(
$DAXL verify "$record" --asset huge.bin &
until_progress && screen > narrow.txt
tmux resize-window -x 80
until_shown ' left' && screen > wide.txt
truncate -s 0 huge.bin
wait $!
)sh",
                                50);
  const auto narrow = testing::rows_starting_with(saved_screen(folder, "narrow.txt"), "hashing the asset: ");
  ASSERT_EQ(narrow.size(), 1U) << testing::read_text(folder + "/narrow.txt");
  EXPECT_LT(narrow[0].size(), 50U);
  EXPECT_TRUE(narrow[0].ends_with(" of 1.0 TiB (0%)")) << narrow[0];
  const auto wide = testing::rows_starting_with(saved_screen(folder, "wide.txt"), "hashing the asset: ");
  ASSERT_EQ(wide.size(), 1U) << testing::read_text(folder + "/wide.txt");
  EXPECT_TRUE(wide[0].ends_with(" left")) << wide[0];
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(screen[0], "DAXL verification: INVALID") << "rows left above the report";
  EXPECT_EQ(rows_containing(screen, "hashing"), NO_ROWS);
}

// Waiting on time alone is safe here: a slow machine can only make the line
// less likely to be drawn in time, never fail the test.
TEST(ProgressOnATerminal, NoneOnATerminalNarrowerThanFortyColumns) {
  const std::string folder = script_folder("narrow", "huge.bin");
  const auto screen = on_screen(folder, R"sh(
$DAXL verify "$record" --asset huge.bin &
sleep 2
screen > hashing.txt
truncate -s 0 huge.bin
wait $!
)sh",
                                30);
  EXPECT_EQ(rows_containing(saved_screen(folder, "hashing.txt"), "hashing"), NO_ROWS);
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(screen[0], "DAXL verification: INVALID");
}

// A source that stalls after its first bytes (the asset's, so the report
// says VALID): the line appears on time and its rate falls while nothing
// arrives (it was drawn only when a block came).
TEST(ProgressOnATerminal, AStalledSourceShowsItsStall) {
  const std::string folder = script_folder("stalled");
  const auto screen = on_screen(folder, R"sh(
$DAXL verify "$record" --asset <(printf test; until [ -e release ]; do sleep 0.05; done) &
until_shown 'hashing the asset: 4 B, ' && screen > first.txt
until_gone "$(grep '^hashing' first.txt)" && screen > later.txt
touch release
wait $!
)sh");
  const auto first = testing::rows_starting_with(saved_screen(folder, "first.txt"), "hashing the asset: 4 B, ");
  ASSERT_EQ(first.size(), 1U) << testing::read_text(folder + "/first.txt");
  const auto later = testing::rows_starting_with(saved_screen(folder, "later.txt"), "hashing the asset: 4 B, ");
  ASSERT_EQ(later.size(), 1U) << testing::read_text(folder + "/later.txt");
  EXPECT_NE(first[0], later[0]);
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(screen[0], "DAXL verification: VALID");
  EXPECT_EQ(rows_containing(screen, "hashing"), NO_ROWS);
}

// SIGINT, SIGQUIT and SIGTERM while the line is shown: each erases it, then
// ends the run by the signal (a line never shown ends it by SIGKILL). They
// are sent to daxl alone: Ctrl-C would reach the script's shell too, which
// shares daxl's process group.
TEST(ProgressOnATerminalSlow, EndingSignalsEraseTheLine) {
  const struct {
    std::string signal;
    std::string status;
  } cases[] = {{"INT", "status 130"}, {"QUIT", "status 131"}, {"TERM", "status 143"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    const std::string folder = script_folder("ended-" + c.signal, "huge.bin");
    const auto screen = on_screen(folder, "signal=" + c.signal + R"sh(
ulimit -c 0
(until_progress && kill -$signal $(pgrep -x -P $$ daxl) || kill -KILL $(pgrep -x -P $$ daxl)) &
$DAXL verify "$record" --asset huge.bin
echo "status $?"
)sh");
    EXPECT_EQ(rows_containing(screen, c.status).size(), 1U) << ::testing::PrintToString(screen);
    EXPECT_EQ(rows_containing(screen, "hashing"), NO_ROWS);
  }
}

// Job control with the keys a person would type: a run started in the
// background never draws, and writes nothing over what is typed meanwhile;
// Ctrl-Z erases the line and stops the process; continued in the background
// it still writes nothing; back in the foreground the line returns, and at
// the end it is gone.
TEST(ProgressOnATerminalSlow, BackgroundStopAndForegroundAgain) {
  const std::string folder = script_folder("jobs", "huge.bin");
  const auto screen = on_screen(folder, R"sh(
set -m
$DAXL verify "$record" --asset huge.bin &
daxl=$!
(sleep 20; truncate -s 0 huge.bin) &
tmux send-keys 'typed in the background'
sleep 1.6  # past the delay, with several redraws due
screen > background.txt
echo
(until_progress && screen > drawn.txt && tmux send-keys C-z) &
fg %1 > /dev/null
cut -d ' ' -f 3 /proc/$daxl/stat > state.txt
screen > stopped.txt
bg %1 > /dev/null
tmux send-keys 'typed while it runs on'
sleep 1
screen > continued.txt
echo
(until_progress && screen > redrawn.txt; truncate -s 0 huge.bin) &
fg %1 > /dev/null
kill %2
)sh");
  const auto saved = [&](const std::string& name) { return saved_screen(folder, name); };
  const auto progress_rows = [&](const std::string& name) {
    return testing::rows_starting_with(saved(name), "hashing the asset: ").size();
  };
  EXPECT_EQ(rows_containing(saved("background.txt"), "hashing"), NO_ROWS);
  EXPECT_EQ(rows_containing(saved("background.txt"), "typed in the background").size(), 1U);
  EXPECT_EQ(progress_rows("drawn.txt"), 1U) << "not drawn in the foreground";
  EXPECT_EQ(testing::read_text(folder + "/state.txt"), "T\n") << "Ctrl-Z did not stop the process";
  EXPECT_EQ(rows_containing(saved("stopped.txt"), "hashing"), NO_ROWS);
  EXPECT_EQ(rows_containing(saved("continued.txt"), "hashing"), NO_ROWS);
  EXPECT_EQ(rows_containing(saved("continued.txt"), "typed while it runs on").size(), 1U);
  EXPECT_EQ(progress_rows("redrawn.txt"), 1U) << "not drawn again in the foreground";
  EXPECT_EQ(rows_containing(screen, "hashing"), NO_ROWS);
  EXPECT_EQ(rows_containing(screen, "typed in the background").size(), 1U);
  EXPECT_EQ(rows_containing(screen, "typed while it runs on").size(), 1U);
  EXPECT_EQ(rows_containing(screen, "DAXL verification: INVALID").size(), 1U) << ::testing::PrintToString(screen);
}

// A command in the background of a script starts with Ctrl-C ignored, and
// must go on ignoring it while its progress object handles signals: SIGINT
// comes once the reader thread runs (so the handlers are in place).
TEST(ProgressOnATerminal, ARunStartedWithCtrlCIgnoredKeepsIgnoringIt) {
  const std::string folder = script_folder("ignored");
  on_screen(folder, R"sh(
$DAXL verify --json "$record" --asset <(printf test; until [ -e release ]; do sleep 0.05; done) > report.json &
daxl=$!
for _ in $(seq 200); do [ "$(ls /proc/$daxl/task | wc -l)" -ge 2 ] && break; sleep 0.05; done
kill -INT $daxl
touch release
wait $daxl
echo "status $?" > status.txt
)sh");
  // The asset is the record's: a run that went on ends VALID.
  EXPECT_EQ(testing::read_text(folder + "/status.txt"), "status 0\n") << "the run did not go on";
  EXPECT_NE(testing::read_text(folder + "/report.json").find("\"asset_sha256\""), std::string::npos);
}

}  // namespace
}  // namespace daxl::cli
