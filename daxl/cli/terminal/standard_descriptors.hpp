#pragma once

namespace daxl::cli {

// Gives each of standard input, output and error that the caller left closed
// a stand-in that fails every use as the closed descriptor would (reads and
// writes with EBADF), so that no descriptor daxl or a library opens later
// takes its number: a report must never go into a socket or an eventfd.
void hold_standard_descriptors();

}  // namespace daxl::cli
