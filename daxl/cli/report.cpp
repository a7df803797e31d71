/*
 * Turns a Verification into report lines, either a text table of checks or a JSON object, and
 * print_result writes them to standard output.
 */
#include "daxl/cli/report.hpp"

#include "daxl/cli/json_report.hpp"
#include "daxl/cli/output.hpp"

namespace daxl::cli {
namespace {

constexpr std::size_t CHECK_NAME_WIDTH = 12;

// A check is an optional pass or fail; having no value means the check did not run.
std::string_view label(const Check& check) {
  if (!check) return "not checked";
  return *check ? "pass" : "FAIL";
}

ReportValue as_report_value(const Check& check) {
  return check ? ReportValue::of(*check) : ReportValue::null();
}

Lines text_report(const Verification& result) {
  Lines lines = {std::string("DAXL verification: ") + (result.ok ? "VALID" : "INVALID")};
  for (const NamedCheck& check : result.checks) {
    std::string name(check.name);
    // Pads names shorter than 12 so the verdicts line up, and never cuts longer ones: "asset"
    // gains 7 spaces.
    name.resize(std::max(name.size(), CHECK_NAME_WIDTH), ' ');
    lines.push_back("  " + name + " " + std::string(label(check.result)));
  }
  if (const auto record_id = present(result.fields, "daxl-id")) lines.push_back("  record       " + std::string(*record_id));
  return lines;
}

Lines json_report(const Verification& result) {
  std::map<std::string, ReportValue> checks;
  // Keyed by name, so the JSON lists checks sorted, not in run order.
  for (const NamedCheck& check : result.checks) checks[std::string(check.name)] = as_report_value(check.result);
  const auto record_id = result.fields.find("daxl-id");

  std::map<std::string, ReportValue> members = {
      {"ok", ReportValue::of(result.ok)},
      {"daxl_id", record_id == result.fields.end() ? ReportValue::null() : ReportValue::of(record_id->second)},
      {"derived_daxl_id", result.derived_daxl_id ? ReportValue::of(*result.derived_daxl_id) : ReportValue::null()},
      {"checks", ReportValue::object(std::move(checks))},
  };
  // Added only when the asset's hash was computed; otherwise the member is left out rather than
  // null.
  if (result.inputs.asset_sha256) members["asset_sha256"] = ReportValue::of(*result.inputs.asset_sha256);
  return lines_of(write_json_report(ReportValue::object(std::move(members))));
}

}  // namespace

Lines render_result(const Verification& result, bool as_json) {
  return as_json ? json_report(result) : text_report(result);
}

void print_result(const Verification& result, bool as_json) { write_stdout(render_result(result, as_json)); }

}  // namespace daxl::cli
