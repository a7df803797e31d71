#include "daxl/core/json_reader.hpp"

#include "daxl/core/failure.hpp"

namespace daxl {

JsonValue parse_json(std::string_view) { throw ValueFailure("JSON reading is not available in this build yet"); }
std::string json_text_form(const JsonValue& value) { return value.text; }

}  // namespace daxl
