#include "daxl/cli/json_report.hpp"

#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

void append_unicode_escape(std::string& out, char32_t unit) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(DIGITS[(unit >> shift) & 0xF]);
}

void write_value(std::string& out, const ReportValue& value, std::size_t depth) {
  switch (value.kind) {
    case ReportValue::Kind::Null: out += "null"; return;
    case ReportValue::Kind::Bool: out += value.boolean ? "true" : "false"; return;
    case ReportValue::Kind::String: out += json_string(value.text); return;
    case ReportValue::Kind::Object: break;
  }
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

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c >= 0x20 && c <= 0x7E) {
          out.push_back(static_cast<char>(c));
        } else if (c > 0xFFFF) {
          append_unicode_escape(out, 0xD7C0 + (c >> 10));
          append_unicode_escape(out, 0xDC00 | (c & 0x3FF));
        } else {
          append_unicode_escape(out, c);
        }
    }
  }
  return out + "\"";
}

std::string write_json_report(const ReportValue& value) {
  std::string out;
  write_value(out, value, 0);
  return out + "\n";
}

}  // namespace daxl::cli
