#pragma once

#include <cstddef>
#include <string>

#include "daxl/cli/batch/check.hpp"
#include "daxl/cli/batch/fetch.hpp"
#include "daxl/cli/batch/results.hpp"

namespace daxl::cli {

// The most requests held at once, read and not yet written: whatever the
// length of the list, memory follows this window. A slow request holds back
// the writing of later ones, and their work once the window is full. It is
// wide enough for every connection of the URL requests to be busy.
inline constexpr std::size_t BATCH_WINDOW = 256;

// The most bytes that the window's results not yet written and its running
// checks may take (see check_bytes): a window of results from hostile 1 MiB
// records would otherwise take gigabytes. The oldest request is checked and
// written whatever its size.
inline constexpr std::size_t MAX_WINDOW_BYTES = 64 * 1024 * 1024;

// How many processors this process may run on, at most MAX_JOBS.
unsigned available_processors();

// One batch run: where its list comes from and how it is verified and shown.
struct BatchRun {
  int list_fd = -1;  // open for reading; not closed here
  Message list_name;
  unsigned jobs = 1;
  long connections = MAX_CONNECTIONS;  // the most that URL requests open at once
  ReportOptions form;
  RequestSettings requests;
  // Makes the client that URL requests share, when the first one comes.
  BatchFetches::MakeClient make_client;
  bool progress = false;  // a progress line on standard error when it is a terminal
};

// Verifies every request of the list on `jobs` worker threads (fewer, with a
// note on standard error, when too few file descriptors are left for them)
// and writes each one's outcome, in the order of the list, as soon as it and
// every earlier one are done; then the summary. Signals that end the program
// (Ctrl-C) end it only between lines, or while standard output takes no more,
// so that every line written is whole unless its reader stopped taking it.
// Returns the exit status: 0 when at least one request was read and all are
// VALID, 1 when any is INVALID and none FAILED, 2 when any FAILED, the list
// could not be read or it held no request. Throws SystemFailure when
// standard output cannot be written.
int run_batch(const BatchRun& run);

}  // namespace daxl::cli
