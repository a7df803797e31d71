#include "daxl/core/signing.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "daxl/core/failure.hpp"
#include "daxl/core/text.hpp"

namespace daxl {

std::string signing_input(const FieldMap& fields) {
  std::vector<std::pair<std::string, std::string_view>> lines;
  for (const auto& [raw_name, raw_value] : fields) {
    const std::string_view value = trim(raw_value);
    std::string name = to_lower(raw_name);
    if (name == "signature" || name.starts_with("__") || value.empty()) continue;
    if (!is_ascii(name)) throw ValueFailure("field name is not ASCII: " + name);
    require_encodable(value, "the value of field " + name);
    lines.emplace_back(std::move(name), value);
  }
  // std::string compares bytes as unsigned char, which is the byte-wise order.
  std::sort(lines.begin(), lines.end());

  std::string input;
  for (const auto& [name, value] : lines) {
    input += name;
    input += ": ";
    input += value;
    input += '\n';
  }
  return input;
}

std::string signing_message(const FieldMap& fields) {
  return std::string(RECORD_DOMAIN) + signing_input(fields);
}

}  // namespace daxl
