#include "daxl/cli/report.hpp"

#include "daxl/cli/json_report.hpp"
#include "daxl/cli/output.hpp"
#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

constexpr std::size_t CHECK_NAME_WIDTH = 12;

std::string_view label(const Check& check) {
  if (!check) return "not checked";
  return *check ? "pass" : "FAIL";
}

ReportValue as_report_value(const Check& check) {
  return check ? ReportValue::of(*check) : ReportValue::null();
}

std::string text_report(const Verification& result) {
  std::string out = std::string("DAXL verification: ") + (result.ok ? "VALID" : "INVALID") + "\n";
  for (const NamedCheck& check : result.checks) {
    std::string name(check.name);
    name.resize(std::max(name.size(), CHECK_NAME_WIDTH), ' ');
    out += "  " + name + " " + std::string(label(check.result)) + "\n";
  }
  if (const auto record_id = present(result.fields, "daxl-id")) {
    require_encodable(*record_id, "the record's daxl-id");
    out += "  record       " + std::string(*record_id) + "\n";
  }
  return out;
}

std::string json_report(const Verification& result) {
  std::map<std::string, ReportValue> checks;
  for (const NamedCheck& check : result.checks) checks[std::string(check.name)] = as_report_value(check.result);
  const auto record_id = result.fields.find("daxl-id");

  std::map<std::string, ReportValue> members = {
      {"ok", ReportValue::of(result.ok)},
      {"daxl_id", record_id == result.fields.end() ? ReportValue::null() : ReportValue::of(record_id->second)},
      {"derived_daxl_id", result.derived_daxl_id ? ReportValue::of(*result.derived_daxl_id) : ReportValue::null()},
      {"checks", ReportValue::object(std::move(checks))},
  };
  if (result.asset_sha256) members["asset_sha256"] = ReportValue::of(*result.asset_sha256);
  return write_json_report(ReportValue::object(std::move(members)));
}

}  // namespace

std::string render_result(const Verification& result, bool as_json) {
  return as_json ? json_report(result) : text_report(result);
}

void _print_result(const Verification& result, bool as_json) { write_stdout(render_result(result, as_json)); }

}  // namespace daxl::cli
