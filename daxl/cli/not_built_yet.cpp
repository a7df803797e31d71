#include "daxl/cli/commands.hpp"
#include "daxl/core/failure.hpp"

namespace daxl::cli {


}  // namespace daxl::cli
