/*
 * Builds the outcome of a verification for people and programs: a text table or a JSON document on
 * standard output, and notes on standard error. Text and JSON carry the same checks and record id,
 * and verbose output adds the facts and the reasons for every check that did not pass.
 * verdict_notes decides on its own which hints go with the report, and print_result writes both.
 */
#include "daxl/cli/report/report.hpp"

#include "daxl/cli/report/json_report.hpp"
#include "daxl/cli/report/report_details.hpp"

namespace daxl::cli {
namespace {

constexpr std::size_t CHECK_NAME_WIDTH = 12;

constexpr std::string_view UNPINNED_NOTE =
    "daxl: note: VALID says this record is intact, not who signed it; pin the publisher's key with --key";
constexpr std::string_view VERBOSE_POINTER = "daxl: -v shows what was verified and why each check failed";

std::string_view label(const Check& check) {
  if (!check) return "not checked";
  return *check ? "pass" : "FAIL";
}

ReportValue as_report_value(const Check& check) { return check ? ReportValue::of(*check) : ReportValue::null(); }

ReportValue as_report_value(const std::optional<std::string>& text) {
  return text ? ReportValue::of(*text) : ReportValue::null();
}

// Pads to width without cutting; with 12 the check column matches "  record       ", whose six
// letters plus seven spaces make 12 and a separator.
Message padded(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(std::max(out.size(), width), ' ');
  return own(out);
}

Lines text_report(const Verification& result, const ReportOptions& options) {
  Lines lines = {"DAXL verification: " + own(result.ok ? "VALID" : "INVALID")};
  for (const NamedCheck& check : result.checks)
    lines.push_back("  " + padded(check.name, CHECK_NAME_WIDTH) + " " + own(label(check.result)));
  if (const auto record_id = present(result.fields, "daxl-id")) lines.push_back("  record       " + quote(*record_id));
  if (!options.verbose) return lines;

  lines.emplace_back("details:");
  for (const Fact& fact : facts(result, options.fetched_from))
    lines.push_back("  " + padded(fact.label, FACT_LABEL_WIDTH) + " " +
                    (fact.value ? quote(*fact.value) : own(NO_VALUE)));
  lines.emplace_back("reasons:");
  const Lines reasons = reason_lines(result);
  lines.insert(lines.end(), reasons.begin(), reasons.end());
  return lines;
}

ReportValue json_details(const Verification& result, const ReportOptions& options) {
  std::map<std::string, ReportValue> details;
  for (const Fact& fact : facts(result, options.fetched_from))
    details[std::string(fact.json_name)] = as_report_value(fact.value);
  std::map<std::string, ReportValue> reasons;
  // `!= true` keeps both failed checks and those never run, since an empty optional is unequal to
  // true.
  for (const NamedCheck& check : result.checks)
    if (check.result != true) reasons[std::string(check.name)] = ReportValue::of(check.reason.text());
  details["reasons"] = ReportValue::object(std::move(reasons));
  return ReportValue::object(std::move(details));
}

}  // namespace

// One indented line per check that did not pass, its name padded like the check table, then its
// reason.
Lines reason_lines(const Verification& result) {
  Lines lines;
  for (const NamedCheck& check : result.checks)
    if (check.result != true) lines.push_back("  " + padded(check.name, CHECK_NAME_WIDTH) + " " + check.reason);
  return lines;
}

ReportValue json_report_value(const Verification& result, const ReportOptions& options) {
  std::map<std::string, ReportValue> checks;
  for (const NamedCheck& check : result.checks) checks[std::string(check.name)] = as_report_value(check.result);
  const auto record_id = result.fields.find("daxl-id");

  std::map<std::string, ReportValue> members = {
      {"ok", ReportValue::of(result.ok)},
      {"daxl_id", record_id == result.fields.end() ? ReportValue::null() : ReportValue::of(record_id->second)},
      {"derived_daxl_id", as_report_value(result.derived_daxl_id)},
      {"checks", ReportValue::object(std::move(checks))},
  };
  if (result.inputs.asset_sha256) members["asset_sha256"] = ReportValue::of(*result.inputs.asset_sha256);
  // The given hash is reported next to the computed one, each only when present.
  if (result.inputs.given_asset_sha256)
    members["asset_sha256_given"] = ReportValue::of(*result.inputs.given_asset_sha256);
  if (options.verbose) members["details"] = json_details(result, options);
  return ReportValue::object(std::move(members));
}

// VALID without a pinned key or a trust setting shows the record intact but not who signed it.
bool valid_without_signer(const Verification& result) {
  return result.ok && result.inputs.pinned_keys.empty() && !result.inputs.trust;
}

Lines render_result(const Verification& result, const ReportOptions& options) {
  if (options.as_json) return lines_of(write_json_report(json_report_value(result, options)));
  return text_report(result, options);
}

// Checked in order: quiet gives nothing, an unpinned VALID gets the pinning note, any other VALID
// nothing, and JSON or verbose output no failure notes; otherwise one note per failed check, then
// the pointer to -v.
Lines verdict_notes(const Verification& result, const ReportOptions& options) {
  if (options.quiet) return {};
  if (valid_without_signer(result)) return {own(UNPINNED_NOTE)};
  if (result.ok) return {};
  if (options.as_json || options.verbose) return {};
  Lines notes;
  for (const NamedCheck& check : result.checks) {
    // Only checks that ran and failed; checks not run get no note here, unlike in the verbose
    // reasons.
    if (check.result != false) continue;
    Message failed = "daxl: " + own(check.name) + " FAIL";
    if (check.name == "asset" && options.asset_name) failed += " for " + *options.asset_name;
    notes.push_back(failed + ": " + check.reason);
  }
  notes.push_back(own(VERBOSE_POINTER));
  return notes;
}

void print_result(const Verification& result, const ReportOptions& options) {
  // Quiet drops the report; verdict_notes is still called but returns nothing when quiet.
  if (!options.quiet) write_stdout(render_result(result, options));
  write_stderr(verdict_notes(result, options));
}

}  // namespace daxl::cli
