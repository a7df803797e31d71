#pragma once

#include "daxl/cli/output.hpp"

#include "daxl/core/verify.hpp"

namespace daxl::cli {

// The lines of a verification outcome's report, as text or as a JSON
// document.
Lines render_result(const Verification& result, bool as_json);

// Writes a verification outcome to standard output, as text or as a JSON
// report.
void print_result(const Verification& result, bool as_json);

}  // namespace daxl::cli
