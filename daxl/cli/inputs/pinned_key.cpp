#include "daxl/cli/inputs/pinned_key.hpp"

#include "daxl/cli/inputs/key_file.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/file.hpp"

namespace daxl::cli {

std::vector<std::string> resolve_pinned_keys(const std::string& value) {
  if (auto key = decode_public_key(value)) return {*key};
  std::string text;
  try {
    text = read_file(value, {MAX_KEY_FILE_BYTES, "a key file"});
  } catch (const SystemFailure& failure) {
    throw ValueFailure("--key: '" + quote(value) + "' is not the Base64 of a 32-byte public key, and " +
                       failure.description());
  }
  return keys_of_key_file(text, quoted_path(value));
}

}  // namespace daxl::cli
