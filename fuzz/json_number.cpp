// A JSON number's text form reads back as the same double as its literal
// (the sign of zero included, except for the integer "-0", which is "0").

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "daxl/core/record_file.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;

namespace {

// One or more decimal digits, at most `max`.
std::string digits(FuzzedDataProvider& input, std::size_t max) {
  std::string text = input.ConsumeRandomLengthString(max);
  for (char& c : text) c = static_cast<char>('0' + static_cast<unsigned char>(c) % 10);
  return text.empty() ? "0" : text;
}

// A literal of the JSON number grammar well within the reader's length limit.
std::string number_literal(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 15)) {
    case 0:
      return "NaN";
    case 1:
      return "Infinity";
    case 2:
      return "-Infinity";
  }
  std::string literal = input.ConsumeBool() ? "-" : "";
  const std::string whole = digits(input, 2000);
  literal += whole.substr(std::min(whole.find_first_not_of('0'), whole.size() - 1));
  if (input.ConsumeBool()) literal += "." + digits(input, 2000);
  if (input.ConsumeBool()) {
    literal += "e" + input.PickValueInArray<std::string>({"", "+", "-"});
    literal += digits(input, 20);
  }
  return literal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string literal = number_literal(input);
  const std::string text = daxl::record_from_json("{\"n\": " + literal + "}").at("n");
  char* end = nullptr;
  const double expected = std::strtod(literal.c_str(), nullptr);
  const double read_back = std::strtod(text.c_str(), &end);
  require(end == text.c_str() + text.size(), "the text form is a number");
  const bool integer = literal.find_first_of(".eEIN") == std::string::npos;
  require(std::isnan(expected)
              ? std::isnan(read_back)
              : read_back == expected && (integer || std::signbit(read_back) == std::signbit(expected)),
          "the text form reads back as the literal's double");
  return 0;
}
