#pragma once

#include <cstddef>
#include <string>

#include "daxl/cli/batch/check.hpp"
#include "daxl/cli/batch/fetch.hpp"
#include "daxl/cli/batch/results.hpp"

namespace daxl::cli {

// The most bytes that the requests read and not yet written may take: the
// requests waiting for a worker or a connection, the checks running (see
// check_bytes) and the results held. Whatever the length of the list, memory
// follows this bound, not a count that a few slow requests fill: a slow
// request holds back the writing of later ones, and their work only once
// the bytes are spent. The oldest request is checked and written whatever
// its size.
inline constexpr std::size_t MAX_BATCH_BYTES = 32 * 1024 * 1024;

// The most requests held at once, whatever their bytes: a backstop far above
// what MAX_BATCH_BYTES lets small requests reach.
inline constexpr std::size_t MAX_HELD_REQUESTS = 1024 * 1024;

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
  ScheduledFetches::MakeClient make_client;
  bool progress = false;  // a progress line on standard error when it is a terminal
  // Each line is written as soon as its request ends, text lines numbered,
  // rather than in the list's order.
  bool unordered = false;
  std::size_t first_line = 1;  // the number of the list's first line
  FetchPolicy fetching;        // retries and pace of the URL requests
};

// Verifies every request of the list on `jobs` worker threads (fewer, with a
// note on standard error, when too few file descriptors are left for them)
// and writes each one's outcome, in the order of the list, as soon as it and
// every earlier one are done (unordered: as soon as it is done); then the
// summary. Signals that end the program
// (Ctrl-C) end it only between lines, or while standard output takes no more,
// so that every line written is whole unless its reader stopped taking it.
// Returns the exit status: 0 when at least one request was read and all are
// VALID, 1 when any is INVALID and none FAILED, 2 when any FAILED, the list
// could not be read or it held no request. Throws SystemFailure when
// standard output cannot be written.
int run_batch(const BatchRun& run);

}  // namespace daxl::cli
