#pragma once

#include <optional>
#include <string>

#include "daxl/cli/output.hpp"
#include "daxl/core/verify.hpp"

namespace daxl::cli {

struct ReportOptions {
  bool as_json = false;
  // Adds what was verified, and why each check failed or was not checked:
  // "details:" and "reasons:" sections in text, a member "details" in JSON.
  bool verbose = false;
  // Where the record was fetched from in the end, after redirects.
  std::optional<std::string> fetched_from = std::nullopt;
};

// The lines of a verification outcome's report, as text or as a JSON
// document.
Lines render_result(const Verification& result, const ReportOptions& options);

// Writes a verification outcome's report to standard output.
void print_result(const Verification& result, const ReportOptions& options);

}  // namespace daxl::cli
