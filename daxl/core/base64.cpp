#include "daxl/core/base64.hpp"

#include <array>
#include <cstdint>

#include <openssl/evp.h>

namespace daxl {
namespace {

constexpr std::size_t GROUP_SIZE = 4;
constexpr std::size_t MAX_PADDING = 2;
constexpr std::int8_t NOT_IN_ALPHABET = -1;

// The six-bit value of each byte, or NOT_IN_ALPHABET ("=" included, so that
// padding anywhere but at the very end is rejected with everything else).
constexpr std::array<std::int8_t, 256> make_sextets() {
  constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::array<std::int8_t, 256> sextets{};
  sextets.fill(NOT_IN_ALPHABET);
  for (std::size_t i = 0; i < ALPHABET.size(); ++i)
    sextets[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
  return sextets;
}

constexpr std::array<std::int8_t, 256> SEXTETS = make_sextets();

// The number of bytes that text of whole groups with at most two "=" decodes
// to, and the text without its padding; none for any other length.
struct Layout {
  std::string_view data;
  std::size_t bytes;
};

std::optional<Layout> layout_of(std::string_view text) {
  if (text.size() % GROUP_SIZE != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < MAX_PADDING && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // With whole groups and at most two "=", the last group keeps two or three
  // data characters, never a lone one; a third "=" fails as a data character.
  const std::string_view data = text.substr(0, text.size() - padding);
  // Every four characters give three bytes; the last two or three, one or two.
  return Layout{data, data.size() / GROUP_SIZE * 3 + (data.size() % GROUP_SIZE) * 3 / 4};
}

// Decodes the data characters into `bytes`, which has room for exactly what
// they give; false at a character outside the alphabet.
bool decode_data(std::string_view data, char* bytes) {
  const auto sextet = [&](std::size_t i) { return SEXTETS[static_cast<unsigned char>(data[i])]; };
  std::size_t in = 0, out = 0;
  for (; in + GROUP_SIZE <= data.size(); in += GROUP_SIZE) {
    const std::int8_t a = sextet(in), b = sextet(in + 1), c = sextet(in + 2), d = sextet(in + 3);
    if ((a | b | c | d) < 0) return false;  // NOT_IN_ALPHABET is the one negative value
    const auto group = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
    bytes[out++] = static_cast<char>(group >> 16);
    bytes[out++] = static_cast<char>(group >> 8 & 0xFF);
    bytes[out++] = static_cast<char>(group & 0xFF);
  }
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (; in < data.size(); ++in) {
    if (sextet(in) == NOT_IN_ALPHABET) return false;
    bits = ((bits << 6) | static_cast<std::uint32_t>(sextet(in))) & 0xFFF;
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes[out++] = static_cast<char>((bits >> bit_count) & 0xFF);
    }
  }
  // The leftover low bits of the last character are deliberately ignored.
  return true;
}

}  // namespace

// Hand-written because OpenSSL's decoders skip white space and accept incomplete padding.
std::optional<std::string> decode_base64(std::string_view text) {
  const auto layout = layout_of(text);
  if (!layout) return std::nullopt;
  std::string bytes(layout->bytes, '\0');
  if (!decode_data(layout->data, bytes.data())) return std::nullopt;
  return bytes;
}

bool is_base64_of_size(std::string_view text, std::size_t bytes) {
  const auto layout = layout_of(text);
  if (!layout || layout->bytes != bytes) return false;
  // Every data character in the alphabet: what decoding would find, without
  // writing the bytes.
  std::int8_t all = 0;
  for (const char c : layout->data) all |= SEXTETS[static_cast<unsigned char>(c)];
  return all >= 0;
}

std::string encode_base64(std::string_view bytes) {
  // EVP_EncodeBlock writes four characters per started group of three and a NUL.
  std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

std::string canonical_base64(std::string_view text) {
  const std::optional<std::string> bytes = decode_base64(text);
  return bytes ? encode_base64(*bytes) : std::string(text);
}

}  // namespace daxl
