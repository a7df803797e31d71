// verify end to end on a record parsed from text, with a fetch URL, the
// digest of asset bytes and perhaps a pinned key. Only a fetch URL can make it
// fail, and only with ValueFailure; a valid verdict needs every check to pass.

#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <string>
#include <vector>

#include "daxl/core/digest.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/signature.hpp"
#include "daxl/core/verify.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool pinned = input.ConsumeBool();
  const std::string url = input.ConsumeRandomLengthString();
  const std::string asset = input.ConsumeRandomLengthString();
  std::vector<std::string> keys;
  if (pinned) keys.push_back(input.ConsumeBytesAsString(daxl::PUBLIC_KEY_SIZE));
  const std::string record = input.ConsumeRemainingBytesAsString();
  if (!is_utf8(url) || !is_utf8(record)) return 0;
  try {
    const daxl::Verification result = daxl::verify(
        daxl::parse_record(record), {.fetched_url = url, .asset_sha256 = daxl::sha256(asset), .pinned_keys = keys});
    require(result.checks.size() == (pinned ? 6 : 5), "five checks, and key when a key is pinned");
    require((daxl::find_check(result, "key") != nullptr) == pinned, "a key check exactly when a key is pinned");
    for (const daxl::NamedCheck& check : result.checks) {
      require(!result.ok || check.result != false, "a valid record fails no check");
      require(check.reason.empty() == (check.result == true), "a reason exactly for a check that did not pass");
    }
    require(!result.ok || daxl::find_check(result, "signature")->result == true,
            "a valid record has a checked signature");
  } catch (const daxl::ValueFailure&) {
    require(!url.empty(), "only a fetch URL can make verify fail");
  }
  return 0;
}
