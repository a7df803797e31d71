#pragma once

#include <cstddef>

// A batch's jobs and connections each hold file descriptors. Run out of
// them, and requests fail for the want of one, with the blame on their
// files; so a batch runs no more of either at once than the descriptors
// left to the process allow.
namespace daxl::cli {

// The most descriptors a job holds at once: an asset file and the copy its
// read-ahead reads from, and the previous asset's copy, which that reader's
// thread may still be closing. A record file is closed before its asset is
// opened.
inline constexpr std::size_t DESCRIPTORS_PER_JOB = 3;
// ... and a connection: its socket, a second one while both address families
// are tried, and the pair with which the name resolver signals.
inline constexpr std::size_t DESCRIPTORS_PER_CONNECTION = 4;
// Kept for what the batch opens besides: its wakeup, the HTTP client's, and
// the files that libcurl and OpenSSL read as they start and check
// certificates.
inline constexpr std::size_t DESCRIPTORS_HELD = 8;

struct Concurrency {
  unsigned jobs;
  long connections;
};

// How many more descriptors this process may open: the soft RLIMIT_NOFILE
// less those open now below it. Never fails; without a limit, or where it
// cannot be read, a number beyond any batch's need.
std::size_t descriptors_left();

// `wanted`, lowered as far as needed for its descriptors and
// DESCRIPTORS_HELD to fit within `left`: half of them for each of jobs and
// connections, and what one needs less of for the other. At least one of
// each, however few are left. REQUIRES: wanted has at least one of each.
Concurrency fit_to_descriptors(Concurrency wanted, std::size_t left);

}  // namespace daxl::cli
