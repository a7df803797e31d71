/*
 * Passes the arguments to daxl::cli::main and returns its result as the exit status.
 */
#include "daxl/cli/main.hpp"

int main(int argc, char** argv) { return daxl::cli::main(argc, argv); }
