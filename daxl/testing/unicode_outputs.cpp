// Prints what daxl's text handling makes of every Unicode scalar value, one
// line each: whether trimming removes it, its lower-casing alone and between
// "A" and a final "Σ" (which tells whether it is cased or case-ignorable),
// whether the canonical location's NFKC check takes a host holding it, and
// whether a terminal line shows it as "?" and how many columns it takes, as a
// piece's bound counts them and as a terminal may draw them. The
// build links this program once with daxl's trimmed ICU data package and once
// with ICU's whole data library; the two outputs must be the same.
//
// With an argument ITEM (such as "unames.icu"), prints instead whether the
// linked package holds that item, which shows which package it is.
#include <unicode/udata.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "daxl/cli/terminal/terminal_text.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/icu.hpp"
#include "daxl/core/text.hpp"

namespace {

constexpr char32_t LAST_SCALAR = 0x10FFFF;

std::string code_points(std::string_view text) {
  std::string shown;
  for (std::size_t pos = 0; pos < text.size();) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%s%X", shown.empty() ? "" : ".",
                  static_cast<unsigned>(daxl::next_code_point(text, pos)));
    shown += hex;
  }
  return shown;
}

bool canonical_takes(const std::string& character) {
  try {
    daxl::normalize_canonical("https://a" + character + "b/");
    return true;
  } catch (const daxl::ValueFailure&) {
    return false;
  }
}

void print_outputs(char32_t c) {
  std::string character;
  daxl::append_code_point(character, c);
  std::printf("%X trim=%d lower=%s context=%s canonical=%d hidden=%d columns=%zu drawn=%zu\n", static_cast<unsigned>(c),
              daxl::trim(character).empty(), code_points(daxl::to_lower(character)).c_str(),
              code_points(daxl::to_lower("A" + character + "\u03A3")).c_str(), canonical_takes(character),
              daxl::cli::printable(character) != character, daxl::cli::display_width(character),
              daxl::cli::drawn_width(character));
}

// Whether the package holds the item, as ICU opens it ("unames.icu" is type
// "icu", name "unames").
void print_presence(std::string_view item) {
  const std::size_t dot = item.rfind('.');
  const std::string name(item.substr(0, dot)), type(item.substr(dot + 1));
  UErrorCode status = U_ZERO_ERROR;
  UDataMemory* data = udata_open(nullptr, type.c_str(), name.c_str(), &status);
  std::printf("%s %s\n", std::string(item).c_str(), U_SUCCESS(status) ? "present" : "absent");
  udata_close(data);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    daxl::start_icu();
    if (argc > 1) {
      print_presence(argv[1]);
    } else {
      for (char32_t c = 0; c <= LAST_SCALAR; ++c)
        if (!daxl::is_surrogate(c)) print_outputs(c);
    }
    return std::fflush(stdout) == 0 ? 0 : 2;
  } catch (const daxl::Failure& failure) {
    std::fprintf(stderr, "unicode_outputs: %s\n", failure.what());
    return 2;
  }
}
