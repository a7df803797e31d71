// Strict Base64 against OpenSSL's encoder: text that decodes re-encodes to
// itself once the low bits that decoding ignores are cleared, and the encoding
// of any bytes decodes back to them; checking without decoding agrees.

#include <openssl/evp.h>

#include <string>

#include "daxl/core/base64.hpp"
#include "fuzz/fuzz.hpp"

using namespace daxl::fuzz;

namespace {

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode(std::string_view bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Each "=" stands for two bits of the last data character that carry no data.
std::string without_ignored_bits(std::string text) {
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  if (text.size() <= padding) return text;
  char& last = text[text.size() - padding - 1];
  if (const std::size_t sextet = ALPHABET.find(last); sextet != ALPHABET.npos)
    last = ALPHABET[sextet >> (2 * padding) << (2 * padding)];
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = as_text(data, size);
  const auto bytes = daxl::decode_base64(input);
  if (bytes) require(encode(*bytes) == without_ignored_bits(std::string(input)), "decoded text re-encodes to itself");
  // The check without decoding agrees with decoding, at the decoded size and one off it.
  const std::size_t guess = bytes ? bytes->size() : input.size() * 3 / 4;
  for (const std::size_t wanted : {guess, guess + 1, guess > 0 ? guess - 1 : guess})
    require(daxl::is_base64_of_size(input, wanted) == (bytes && bytes->size() == wanted), "the check agrees");
  require(daxl::decode_base64(encode(input)) == std::string(input), "encoded bytes decode back");
  return 0;
}
