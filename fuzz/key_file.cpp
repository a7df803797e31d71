// The key-file reader on any file text: the raw 32 bytes of a key or
// ValueFailure, nothing else. Comment and blank lines in front change
// nothing, and a key read back from its own Base64 (OpenSSL's) is itself.

#include <openssl/evp.h>

#include <optional>
#include <string>

#include "daxl/cli/pinned_key.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/signature.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;

namespace {

std::optional<std::string> key_in(std::string_view text) {
  try {
    std::string key = daxl::cli::key_in_file(text, "x.key");
    require(key.size() == daxl::PUBLIC_KEY_SIZE, "a key is 32 bytes");
    return key;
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
  const std::string text(as_text(data, size));
  const std::optional<std::string> key = key_in(text);
  require(key_in("# a comment\n \t\r\n" + text) == key, "comment and blank lines in front change nothing");
  if (key) require(key_in(encode(*key) + "\n") == key, "a key reads back from its own Base64");
  return 0;
}
