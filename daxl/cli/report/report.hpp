#pragma once

#include <optional>
#include <string>

#include "daxl/cli/report/json_report.hpp"
#include "daxl/cli/terminal/output.hpp"
#include "daxl/core/verify.hpp"

namespace daxl::cli {

// How a report is shown. A batch shows each request with the same three
// switches, and the rest left unset.
struct ReportOptions {
  bool as_json = false;
  // Adds what was verified, and why each check failed or was not checked:
  // "details:" and "reasons:" sections in text, a member "details" in JSON.
  bool verbose = false;
  // Where the record was fetched from in the end, after redirects.
  std::optional<std::string> fetched_from = std::nullopt;
  // Nothing on standard output, no notes: the exit status says everything.
  bool quiet = false;
  // How the notes name the asset file, when one was hashed.
  std::optional<Message> asset_name = std::nullopt;
};

// A VALID verdict that says the record is intact but not who signed it: no
// key was pinned and no trust file named its signers.
bool valid_without_signer(const Verification& result);

// The lines of a verification outcome's report, as text or as a JSON
// document.
Lines render_result(const Verification& result, const ReportOptions& options);

// The JSON report's members, as every JSON form of an outcome has them
// ("details" with verbose).
ReportValue json_report_value(const Verification& result, const ReportOptions& options);

// The verbose text report's reasons: one line per check that did not pass,
// indented, with its name and why it failed or was not checked.
Lines reason_lines(const Verification& result);

// What standard error adds to the report, so that a verdict says what it
// means without -v: for a VALID one without a pinned key, that it does not say
// who signed; for an INVALID one in the plain text form, each failed check with
// its reason (the asset's naming the file) and a pointer to -v. Nothing when
// quiet.
Lines verdict_notes(const Verification& result, const ReportOptions& options);

// Writes a verification outcome's report to standard output (unless quiet)
// and its notes to standard error.
void print_result(const Verification& result, const ReportOptions& options);

}  // namespace daxl::cli
