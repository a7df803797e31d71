#include "daxl/core/canonical.hpp"

#include "daxl/core/failure.hpp"

namespace daxl {

std::string normalize_canonical(std::string_view) { throw ValueFailure("not built yet"); }

}  // namespace daxl
