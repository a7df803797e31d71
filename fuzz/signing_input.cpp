// signing_input over arbitrary field maps: it returns lines ended by LF or
// throws ValueFailure, and the fields it leaves out (the signature, names
// beginning with "__", empty values) do not change what it returns.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "daxl/core/failure.hpp"
#include "daxl/core/signing.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  daxl::FieldMap fields;
  while (input.remaining_bytes() > 0) {
    std::string name = input.ConsumeRandomLengthString();
    fields[std::move(name)] = input.ConsumeRandomLengthString();
  }
  std::string signed_bytes;
  try {
    signed_bytes = daxl::signing_input(fields);
  } catch (const daxl::ValueFailure&) {
    return 0;
  }
  require(signed_bytes.empty() || signed_bytes.ends_with('\n'), "every line ends with LF");
  daxl::FieldMap unsigned_added = fields;
  unsigned_added["signature"] = "c2lnbmF0dXJl";
  unsigned_added["__note"] = "not signed";
  unsigned_added.try_emplace("generated-at", " \t ");
  require(daxl::signing_input(unsigned_added) == signed_bytes, "unsigned fields change nothing");
  return 0;
}
