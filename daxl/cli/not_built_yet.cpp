#include "daxl/cli/commands.hpp"
#include "daxl/core/failure.hpp"

namespace daxl::cli {

int command_verify_url(const Arguments&) { throw SystemFailure("verify-url is not available in this build yet"); }

}  // namespace daxl::cli
