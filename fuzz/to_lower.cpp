// to_lower's ASCII fast path against ICU: for every input, ASCII or not, it
// gives exactly the text that ICU's lower-casing gives.

#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  require(daxl::to_lower(text) == daxl::to_lower_icu(text), "to_lower gives what ICU gives");
  return 0;
}
