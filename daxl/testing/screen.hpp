#pragma once

#include <string>
#include <vector>

namespace daxl::testing {

// Runs a bash script (with $DAXL naming the built binary) on a fresh terminal
// of `columns` x `rows` inside a detached tmux server of its own, waits for it
// to end and returns the screen as the terminal shows it: one string per row,
// trailing blanks removed. Wrapped lines come back as the rows they painted,
// which is what a reader sees.
std::vector<std::string> terminal_screen(const std::string& script, int columns = 80, int rows = 24);

// The rows of `screen` that begin with `prefix`.
std::vector<std::string> rows_starting_with(const std::vector<std::string>& screen, const std::string& prefix);

}  // namespace daxl::testing
