// parse_record on any UTF-8 text: it never fails, every field it keeps is one
// trimmed line that is no comment, and CR LF reads exactly like LF.

#include <string>

#include "daxl/core/record.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  if (!is_utf8(text)) return 0;
  const daxl::FieldMap fields = daxl::parse_record(text);
  for (const auto& [name, value] : fields) {
    require(is_utf8(name) && is_utf8(value), "names and values are UTF-8");
    require(daxl::trim(name) == name && daxl::trim(value) == value, "names and values are trimmed");
    require(name.find_first_of(":\n") == std::string::npos && value.find('\n') == std::string::npos,
            "a field is one line split at its first colon");
    require(!name.starts_with('#'), "comments are skipped");
  }
  std::string lf_only(text);
  for (std::size_t at = 0; (at = lf_only.find("\r\n", at)) != std::string::npos;) lf_only.erase(at, 1);
  require(daxl::parse_record(lf_only) == fields, "CR LF reads like LF");
  return 0;
}
