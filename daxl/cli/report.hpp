#pragma once

#include <string>

#include "daxl/core/verify.hpp"

namespace daxl::cli {

// The report of a verification outcome, as text or as a JSON document. Throws
// ValueFailure when the text form would have to hold a value that cannot be
// encoded as UTF-8.
std::string render_result(const Verification& result, bool as_json);

// Writes a verification outcome to standard output, as text or as a JSON
// report. Throws ValueFailure, before writing anything, when the text form
// would have to write a value that cannot be encoded as UTF-8.
void _print_result(const Verification& result, bool as_json);

}  // namespace daxl::cli
