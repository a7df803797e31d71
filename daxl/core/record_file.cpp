#include "daxl/core/record_file.hpp"

#include "daxl/core/failure.hpp"
#include "daxl/core/json_reader.hpp"
#include "daxl/core/json_text_form.hpp"
#include "daxl/core/text.hpp"
#include "daxl/core/thread_buffer.hpp"

namespace daxl {
namespace {

// Names the thread's buffer that a record file is read into.
struct RecordBytes;

// CR LF and a lone CR both become LF.
std::string translate_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

// The fields of a record's bytes; the source's name is made only for a
// failure: a record's check needs none.
template <typename NameOf>
FieldMap decode_named(std::string_view bytes, RecordFormat format, const NameOf& name_of, std::string_view asset_hint) {
  if (const std::size_t bad = find_invalid_utf8(bytes); bad != std::string_view::npos) {
    Message problem = name_of() + " does not look like a record: invalid UTF-8 at byte " + own(std::to_string(bad));
    if (!asset_hint.empty()) problem += "; " + own(asset_hint);
    throw ValueFailure(problem);
  }
  const auto decode = [&](std::string_view text) {
    return format == RecordFormat::Json ? record_from_json(text) : parse_record(text);
  };
  // Most files have no CR at all: spare them the copy.
  if (bytes.find('\r') == std::string_view::npos) return decode(bytes);
  return decode(translate_line_ends(bytes));
}

}  // namespace

RecordFormat format_of_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == component.size()) return RecordFormat::Lines;
  return to_lower(component.substr(dot)) == ".json" ? RecordFormat::Json : RecordFormat::Lines;
}

RecordFormat format_of_content(std::string_view bytes) {
  // A byte-order mark does not turn JSON into lines: the JSON reader then
  // refuses the mark, as it does in a .json file.
  if (bytes.starts_with(BYTE_ORDER_MARK)) bytes.remove_prefix(BYTE_ORDER_MARK.size());
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && bytes[first] == '{' ? RecordFormat::Json : RecordFormat::Lines;
}

FieldMap record_from_json(std::string_view text) {
  const JsonValue document = parse_json(text);
  const JsonValue* object = &document;
  if (document.kind == JsonValue::Kind::Object) {
    for (const auto& [name, value] : document.members)
      if (name == "record" && value.kind == JsonValue::Kind::Object) object = &value;
  }
  if (object->kind != JsonValue::Kind::Object) throw ValueFailure("JSON record must be an object");

  FieldMap fields;
  for (const auto& [name, value] : object->members)
    fields[normalize_field_name(name)] = std::string(trim(json_text_form(value)));
  return fields;
}

FieldMap decode_record(std::string_view bytes, RecordFormat format, const Message& name, std::string_view asset_hint) {
  const auto name_of = [&] { return name; };
  return decode_named(bytes, format, name_of, asset_hint);
}

ReadBound record_bound(std::string_view asset_hint) { return {MAX_RECORD_BYTES, "a record", asset_hint}; }

FieldMap decode_record_file(std::string_view bytes, const std::string& path, std::string_view asset_hint) {
  const auto name_of = [&] { return quoted_path(path); };
  return decode_named(bytes, format_of_path(path), name_of, asset_hint);
}

FieldMap load_record(const std::string& path, std::string_view asset_hint, FileKinds kinds) {
  ThreadBuffer<RecordBytes> bytes;
  read_file_into(path, record_bound(asset_hint), kinds, bytes.bytes());
  return decode_record_file(bytes.bytes(), path, asset_hint);
}

}  // namespace daxl
