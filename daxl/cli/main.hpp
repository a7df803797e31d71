#pragma once

namespace daxl::cli {

// Parses the command line, runs the chosen command and returns the exit
// status. The one place where failures are caught: each becomes "daxl: "
// and its description on standard error, and status 2.
int main(int argc, char** argv);

}  // namespace daxl::cli
