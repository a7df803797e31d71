#include "daxl/cli/report/json_report.hpp"

#include <optional>

#include "daxl/core/json_string.hpp"

namespace daxl::cli {
namespace {

// Writes the value, indented for `depth` levels around it, or on one line
// without white space when `depth` is none.
void write_value(std::string& out, const ReportValue& value, std::optional<std::size_t> depth,
                 LoneSurrogates surrogates) {
  switch (value.kind) {
    case ReportValue::Kind::Null:
      out += "null";
      return;
    case ReportValue::Kind::Bool:
      out += value.boolean ? "true" : "false";
      return;
    case ReportValue::Kind::String:
      out += json_string(value.text, surrogates);
      return;
    case ReportValue::Kind::Number:
      out += value.text;
      return;
    case ReportValue::Kind::Object:
      break;
  }
  if (value.members.empty()) {
    out += "{}";
    return;
  }
  const std::optional<std::size_t> inner_depth = depth ? std::optional(*depth + 1) : std::nullopt;
  const std::string inner = depth ? "\n" + std::string(*inner_depth * 2, ' ') : "";
  out += "{";
  bool first = true;
  for (const auto& [name, member] : value.members) {
    if (!first) out += ",";
    first = false;
    out += inner + json_string(name, surrogates) + (depth ? ": " : ":");
    write_value(out, member, inner_depth, surrogates);
  }
  if (depth) out += "\n" + std::string(*depth * 2, ' ');
  out += "}";
}

}  // namespace

std::string write_json_report(const ReportValue& value) {
  std::string out;
  write_value(out, value, 0, LoneSurrogates::Escaped);
  return out + "\n";
}

std::string write_json_line(const ReportValue& value) {
  std::string out;
  // Read by programs, often with strict parsers that stop at a lone
  // surrogate escape, and no later line with it.
  write_value(out, value, std::nullopt, LoneSurrogates::Replaced);
  return out;
}

}  // namespace daxl::cli
