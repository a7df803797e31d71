#include "daxl/testing/screen.hpp"

#include <unistd.h>

#include <atomic>
#include <stdexcept>

#include "daxl/core/text.hpp"
#include "daxl/testing/run.hpp"

namespace daxl::testing {
namespace {

// Each screen gets a tmux server of its own, so tests may run side by side.
std::string fresh_socket() {
  static std::atomic<int> count{0};
  return "daxl-test-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
}

std::string single_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<std::string> terminal_screen(const std::string& script, int columns, int rows) {
  const std::string socket = fresh_socket();
  const std::string tmux = "tmux -f /dev/null -L " + socket;
  // The pane stays open after the script ends (the sleep), so that its screen
  // can still be read; wait-for returns once the script has signalled.
  const std::string inner = "DAXL='" DAXL_BINARY "'; " + script + "\n" + tmux + " wait-for -S done; sleep 60";
  const std::string outer = tmux + " new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                            " " + single_quoted("exec bash --norc --noprofile -c " + single_quoted(inner)) + " && " +
                            tmux + " wait-for done && " + tmux + " capture-pane -p; status=$?; " + tmux +
                            " kill-server; exit $status";
  const RunResult result = run_program("/bin/bash", {"-c", outer});
  if (result.status != 0) throw std::runtime_error("tmux failed: " + result.err);
  std::vector<std::string> screen;
  for (const std::string_view line : split_lines(result.out)) {
    std::string row(line);
    row.erase(row.find_last_not_of(' ') + 1);
    screen.push_back(row);
  }
  return screen;
}

std::vector<std::string> rows_starting_with(const std::vector<std::string>& screen, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& row : screen)
    if (row.starts_with(prefix)) found.push_back(row);
  return found;
}

}  // namespace daxl::testing
