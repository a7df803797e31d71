// The key-file reader on any file text: 32-byte keys, at least one, or
// ValueFailure, nothing else. Comment and blank lines in front (after a
// byte-order mark) change nothing, and a file of the keys' own Base64 lines
// (OpenSSL's) reads back the same keys.

#include <openssl/evp.h>

#include <optional>
#include <string>
#include <vector>

#include "daxl/cli/inputs/key_file.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/signature.hpp"
#include "daxl/core/text.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;

namespace {

std::optional<std::vector<std::string>> keys_in(std::string_view text) {
  try {
    std::vector<std::string> keys = daxl::cli::keys_of_key_file(text, "'x.key'");
    require(!keys.empty(), "a file that reads holds a key");
    for (const std::string& key : keys) require(key.size() == daxl::PUBLIC_KEY_SIZE, "a key is 32 bytes");
    return keys;
  } catch (const daxl::ValueFailure&) {
    return std::nullopt;
  }
}

std::string encode(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  text.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                                       static_cast<int>(bytes.size()))));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = as_text(data, size);
  const auto keys = keys_in(text);
  const std::string_view mark = text.starts_with(daxl::BYTE_ORDER_MARK) ? daxl::BYTE_ORDER_MARK : "";
  text.remove_prefix(mark.size());
  require(keys_in(std::string(mark) + "# a comment\n \t\r\n" + std::string(text)) == keys,
          "comment and blank lines in front change nothing");
  if (keys) {
    std::string lines;
    for (const std::string& key : *keys) lines += encode(key) + "\n";
    require(keys_in(lines) == keys, "keys read back from their own Base64");
  }
  return 0;
}
