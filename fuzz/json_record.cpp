// The JSON record loader on raw bytes: it returns a field map of trimmed
// values or throws ValueFailure; any other exception, a crash, a hang or a
// sanitizer report is a finding.

#include "daxl/core/failure.hpp"
#include "daxl/core/record_file.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    for (const auto& [name, value] : daxl::decode_record_file(as_text(data, size), "x.json"))
      require(daxl::trim(value) == value, "values are trimmed");
  } catch (const daxl::ValueFailure&) {
  }
  return 0;
}
