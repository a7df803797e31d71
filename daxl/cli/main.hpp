#pragma once

namespace daxl::cli {

// Parses the command line, runs the chosen command and returns the exit
// status. Every failure that ends a run is caught here: it becomes "daxl: "
// and its description on standard error, and status 2. (Where a run goes on,
// a failure is caught where it arises instead and becomes one request's
// outcome in a batch, or one check's reason in a verification.)
int main(int argc, char** argv);

}  // namespace daxl::cli
