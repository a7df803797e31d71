/*
 * Renders a ReportValue as JSON text indented by two spaces a level: scalars are appended in
 * place, objects recurse one level deeper for each member, and the whole text ends in a line end.
 */
#include "daxl/cli/json_report.hpp"

#include "daxl/core/json_string.hpp"

namespace daxl::cli {
namespace {

void write_value(std::string& out, const ReportValue& value, std::size_t depth) {
  switch (value.kind) {
    case ReportValue::Kind::Null:
      out += "null";
      return;
    case ReportValue::Kind::Bool:
      out += value.boolean ? "true" : "false";
      return;
    case ReportValue::Kind::String:
      out += json_string(value.text);
      return;
    case ReportValue::Kind::Object:
      break;
  }
  // An empty object prints as {} on one line rather than as two braces on separate lines.
  if (value.members.empty()) {
    out += "{}";
    return;
  }
  const std::string inner((depth + 1) * 2, ' ');
  out += "{\n";
  bool first = true;
  for (const auto& [name, member] : value.members) {
    if (!first) out += ",\n";
    first = false;
    out += inner + json_string(name) + ": ";
    write_value(out, member, depth + 1);
  }
  out += "\n" + std::string(depth * 2, ' ') + "}";
}

}  // namespace

std::string write_json_report(const ReportValue& value) {
  std::string out;
  write_value(out, value, 0);
  return out + "\n";
}

}  // namespace daxl::cli
