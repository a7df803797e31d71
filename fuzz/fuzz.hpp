#pragma once

// What every harness needs: ICU started with the program's data package and
// libsodium started, the input as text, a UTF-8 gate for harnesses whose
// target takes text, and a property check that libFuzzer reports as a crash,
// with the property named, when it does not hold.

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "daxl/core/crypto.hpp"
#include "daxl/core/icu.hpp"
#include "daxl/core/text.hpp"

namespace daxl::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Well-formed UTF-8 as ICU's decoder reads it, not as the helpers under test do.
inline bool is_utf8(std::string_view text) {
  for (std::int32_t i = 0, length = static_cast<std::int32_t>(text.size()); i < length;) {
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);  // ill-formed (surrogates too): negative
    if (c < 0) return false;
  }
  return true;
}

inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property does not hold: %s\n", property);
  std::abort();
}

}  // namespace daxl::fuzz

// libFuzzer calls this once, before the first input: the harnesses call the
// core directly, so they hand ICU its data package and start libsodium as the
// program does first.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  daxl::start_icu();
  daxl::start_signature_library();
  return 0;
}
