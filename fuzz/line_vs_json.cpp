// Two encodings of one record must agree: fields written as "name: value"
// lines and as the members of a JSON object, with the same texts, load to the
// same field map (and so give the same signing input).

#include <fuzzer/FuzzedDataProvider.h>

#include <set>
#include <string>

#include "daxl/core/json_string.hpp"
#include "daxl/core/record_file.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;

namespace {

// Bounds on what one run reads, which keep each run short: without them the
// fuzzer grew inputs of hundreds of fields, each costing dozens of allocations
// under AddressSanitizer, and FuzzedDataProvider reserved room for the whole
// rest of the input before reading each string, which made a run quadratic in
// its length. A real record has a dozen fields; more fields or longer texts
// would exercise nothing that these do not.
constexpr int MAX_FIELDS = 32;
constexpr std::size_t MAX_TEXT_BYTES = 256;

// Texts that mean the same on a line and in JSON: UTF-8 on one line, and for
// a name (which JSON does not trim) nothing to trim, no colon and no comment.
bool fits_both(std::string_view text, bool is_name) {
  if (!is_utf8(text) || text.find_first_of("\r\n") != std::string_view::npos) return false;
  return !is_name || (daxl::trim(text) == text && text.find(':') == std::string_view::npos && !text.starts_with('#'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::string lines;
  std::string json = "{";
  std::set<std::string> names;  // JSON keeps a repeated name at its first place, lines at its last
  for (int field = 0; field < MAX_FIELDS && input.remaining_bytes() > 0; ++field) {
    const std::string name = input.ConsumeRandomLengthString(MAX_TEXT_BYTES);
    const std::string value = input.ConsumeRandomLengthString(MAX_TEXT_BYTES);
    if (!fits_both(name, true) || !fits_both(value, false) || !names.insert(name).second) continue;
    lines += name + ": " + value + "\n";
    json += (json.size() > 1 ? "," : "") + daxl::json_string(name) + ":" + daxl::json_string(value);
  }
  const daxl::FieldMap from_lines = daxl::decode_record_file(lines, "x.txt");
  const daxl::FieldMap from_json = daxl::decode_record_file(json + "}", "x.json");
  // Equal field maps give equal signing inputs: signing_input is a function of the map alone.
  require(from_lines == from_json, "both encodings give the same fields");
  return 0;
}
