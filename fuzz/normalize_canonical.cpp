// normalize_canonical on any UTF-8 text: it returns UTF-8 or throws
// ValueFailure, and neither the scheme nor its absence changes the outcome.

#include <optional>
#include <string>

#include "daxl/core/canonical.hpp"
#include "daxl/core/failure.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;

namespace {

std::optional<std::string> normal_form(std::string_view value) {
  try {
    return daxl::normalize_canonical(value);
  } catch (const daxl::ValueFailure&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view rest = as_text(data, size);
  if (!is_utf8(rest)) return 0;
  const std::optional<std::string> plain = normal_form(rest);
  require(!plain || is_utf8(*plain), "the normal form is UTF-8");
  const std::optional<std::string> https = normal_form("https://" + std::string(rest));
  require(normal_form("HTTP://" + std::string(rest)) == https, "the scheme does not matter");
  // Without "://" and with nothing to trim, a value is read as if "https://" led it.
  if (rest.find("://") == std::string_view::npos && daxl::trim(rest) == rest)
    require(plain == https, "an absent scheme reads as https");
  return 0;
}
