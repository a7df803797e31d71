#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace daxl {

// The most bytes a record may have, however it arrives (a file, standard
// input, a fetched body). Records are a few hundred bytes; the bound keeps a
// hostile or mistaken input from taking memory and time without end.
inline constexpr std::size_t MAX_RECORD_BYTES = 1024 * 1024;

// A record's fields: normalised name to trimmed value, both UTF-8 text. A
// std::map orders names by their bytes, which for UTF-8 is code-point order.
using FieldMap = std::map<std::string, std::string>;

// The one format version this program knows: records must claim it.
inline constexpr std::string_view RECORD_VERSION = "DAXL-1";

inline constexpr std::array<std::string_view, 9> REQUIRED = {
    "version", "canonical", "publisher", "asset-type", "asset-id", "asset-sha256", "daxl-id", "evidence", "signature",
};

struct LegacyName {
  std::string_view legacy;
  std::string_view current;
};

inline constexpr std::array<LegacyName, 4> LEGACY = {{
    {"type", "asset-type"},
    {"sha256", "asset-sha256"},
    {"pubkey", "public-key"},
    {"timestamp", "generated-at"},
}};

// The field name for a raw name: lower-cased, then replaced by its LEGACY
// target if it has one. The caller trims first where the format asks for it.
std::string normalize_field_name(std::string_view raw_name);

// The value of a field that is present with a non-empty value; a missing
// field and an empty one are alike.
std::optional<std::string_view> present(const FieldMap& fields, std::string_view name);

// The field's value, or the empty text when it is missing.
std::string_view value_or_empty(const FieldMap& fields, std::string_view name);

// Parses record text in line format. Never fails: lines without the
// name-colon-value shape are skipped.
FieldMap parse_record(std::string_view text);

}  // namespace daxl
