#include "daxl/core/signing.hpp"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "daxl/core/failure.hpp"
#include "daxl/core/text.hpp"

namespace daxl {

namespace {

void append_signing_input(const FieldMap& fields, std::string& out) {
  // Names from the loaders are lower-case already; only others need storage.
  std::deque<std::string> lowered;
  std::vector<std::pair<std::string_view, std::string_view>> lines;
  std::size_t size = out.size();
  for (const auto& [raw_name, raw_value] : fields) {
    const std::string_view value = trim(raw_value);
    std::string_view name = raw_name;
    if (std::string lower = to_lower(raw_name); lower != raw_name) name = lowered.emplace_back(std::move(lower));
    if (name == "signature" || name.starts_with("__") || value.empty()) continue;
    if (!is_ascii(name)) throw ValueFailure("field name is not ASCII: " + std::string(name));
    require_encodable(value, "the value of field " + std::string(name));
    lines.emplace_back(name, value);
    size += name.size() + value.size() + 3;
  }
  // string_view compares bytes as unsigned char, which is the byte-wise order;
  // a map of lower-case names is in that order already.
  if (!std::is_sorted(lines.begin(), lines.end())) std::sort(lines.begin(), lines.end());

  out.reserve(size);
  for (const auto& [name, value] : lines) {
    out += name;
    out += ": ";
    out += value;
    out += '\n';
  }
}

}  // namespace

std::string signing_input(const FieldMap& fields) {
  std::string input;
  append_signing_input(fields, input);
  return input;
}

std::string signing_message(const FieldMap& fields) {
  std::string message(RECORD_DOMAIN);
  append_signing_input(fields, message);
  return message;
}

}  // namespace daxl
