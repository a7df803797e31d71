/*
 * Parses line-based "name: value" records into a FieldMap and reads fields back, treating an empty
 * value as absent.
 */
#include "daxl/core/record.hpp"

#include "daxl/core/text.hpp"

namespace daxl {

std::string normalize_field_name(std::string_view raw_name) {
  std::string name = to_lower(raw_name);
  // Lower-casing before the alias scan makes legacy names match in any case.
  for (const LegacyName& alias : LEGACY)
    if (name == alias.legacy) return std::string(alias.current);
  return name;
}

std::optional<std::string_view> present(const FieldMap& fields, std::string_view name) {
  const auto found = fields.find(std::string(name));
  // A field present with an empty value counts as missing.
  if (found == fields.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

std::string_view value_or_empty(const FieldMap& fields, std::string_view name) {
  return present(fields, name).value_or(std::string_view{});
}

FieldMap parse_record(std::string_view text) {
  FieldMap fields;
  std::size_t start = 0;
  // The <= bound still reads a last line that has no newline. Once end equals the size, start
  // passes the size and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // CR LF folds to LF: a CR just before the LF belongs to the line end.
    if (end < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;

    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // Splitting at the first colon lets values contain colons; a repeated name keeps the later
    // line's value.
    fields[normalize_field_name(trim(line.substr(0, colon)))] = std::string(trim(line.substr(colon + 1)));
  }
  return fields;
}

}  // namespace daxl
