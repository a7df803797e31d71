#include "daxl/core/signing.hpp"

#include <algorithm>
#include <forward_list>
#include <utility>
#include <vector>

#include "daxl/core/failure.hpp"
#include "daxl/core/text.hpp"

namespace daxl {

namespace {

// Whether the text is ASCII without capitals, and so its own lower-case form.
bool is_lower_case_ascii(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char ch) { return static_cast<unsigned char>(ch) >= 0x80 || (ch >= 'A' && ch <= 'Z'); });
}

constexpr char REREAD[] = ", so the signed lines could be read as other fields";

using Lines = std::vector<std::pair<std::string_view, std::string_view>>;

// The signed fields as (name lower-cased, value trimmed), in the map's order:
// all but the signature, names beginning with "__" and empty values. Names
// from the loaders are lower-case already; only others need `lowered`, a
// list so that the names stay where they are (and one left empty costs nothing).
Lines signed_fields(const FieldMap& fields, std::forward_list<std::string>& lowered) {
  Lines lines;
  lines.reserve(fields.size());
  for (const auto& [raw_name, raw_value] : fields) {
    const std::string_view value = trim(raw_value);
    std::string_view name = raw_name;
    if (!is_lower_case_ascii(raw_name)) {
      if (std::string lower = to_lower(raw_name); lower != raw_name) name = lowered.emplace_front(std::move(lower));
    }
    if (name == "signature" || name.starts_with("__") || value.empty()) continue;
    lines.emplace_back(name, value);
  }
  return lines;
}

void append_signing_input(const FieldMap& fields, std::string& out) {
  std::forward_list<std::string> lowered;
  Lines lines = signed_fields(fields, lowered);
  std::size_t size = out.size();
  for (const auto& [name, value] : lines) {
    if (!is_ascii(name)) throw ValueFailure("field name is not ASCII: " + quote(name));
    require_encodable(value, [&name = name] { return "the value of field " + quote(name); });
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
  std::string message;
  write_signing_message(fields, message);
  return message;
}

void write_signing_message(const FieldMap& fields, std::string& out) {
  out.assign(RECORD_DOMAIN);
  append_signing_input(fields, out);
}

std::optional<Message> ambiguous_signed_field(const FieldMap& fields) {
  std::forward_list<std::string> lowered;
  for (const auto& [name, value] : signed_fields(fields, lowered)) {
    // Built only for the rare field that fails: this runs for every field of every record.
    const auto quoted = [&name = name] { return "\"" + quote(name) + "\""; };
    if (name.find(": ") != std::string_view::npos)
      return "the signed field name " + quoted() + " contains \": \"" + own(REREAD);
    if (name.find('\n') != std::string_view::npos)
      return "the signed field name " + quoted() + " contains a line break" + own(REREAD);
    if (value.find('\n') != std::string_view::npos)
      return "the value of the signed field " + quoted() + " contains a line break" + own(REREAD);
  }
  return std::nullopt;
}

}  // namespace daxl
