#include "daxl/core/signature.hpp"

namespace daxl {

Check verify_signature(const FieldMap&) { return false; }

}  // namespace daxl
