/*
 * Declares one handler per subcommand; each takes the parsed arguments and returns the process
 * exit status.
 */
#pragma once

#include "daxl/cli/base/arguments.hpp"

namespace daxl::cli {

int command_verify(const Arguments& args);
int command_verify_url(const Arguments& args);
int command_verify_batch(const Arguments& args);
int command_inspect(const Arguments& args);
int command_id(const Arguments& args);
int command_self_test(const Arguments& args);

}  // namespace daxl::cli
