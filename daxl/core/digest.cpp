// OpenSSL's low-level SHA-256 runs the same code as its EVP interface but
// skips initialising the provider machinery, about a millisecond of every
// run that only hashes. It is deprecated, not removed, in OpenSSL 3.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "daxl/core/digest.hpp"

#include <openssl/sha.h>

#include "daxl/core/failure.hpp"
#include "daxl/core/text.hpp"

namespace daxl {
namespace {

std::string to_hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    hex.push_back(DIGITS[bytes[i] >> 4]);
    hex.push_back(DIGITS[bytes[i] & 0x0F]);
  }
  return hex;
}

void check(int ok, const char* step) {
  if (ok != 1) throw SystemFailure("SHA-256 failed in " + own(step));
}

}  // namespace

struct Sha256::State {
  SHA256_CTX context{};
};

Sha256::Sha256() : state_(std::make_unique<State>()) { check(SHA256_Init(&state_->context), "init"); }

Sha256::~Sha256() = default;

void Sha256::update(std::string_view data) {
  check(SHA256_Update(&state_->context, data.data(), data.size()), "update");
}

std::string Sha256::finish() {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  check(SHA256_Final(digest, &state_->context), "final");
  return to_hex(digest, sizeof digest);
}

bool is_sha256_hex(std::string_view text) {
  return text.size() == SHA256_HEX_DIGITS && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

std::string sha256(std::string_view data) {
  Sha256 hash;
  hash.update(data);
  return hash.finish();
}

std::optional<std::string> derive_daxl_id(std::string_view asset_type, std::string_view asset_id,
                                          std::string_view asset_sha256) {
  const std::string type = to_lower(asset_type);
  for (const TypeCode& entry : TYPECODE) {
    if (entry.asset_type != type) continue;
    std::string input = type;
    input += '\n';
    input += asset_id;
    input += '\n';
    input += to_lower(asset_sha256);
    require_encodable(input, "the asset fields");
    return "DAXL-" + std::string(entry.code) + "-" + sha256(input).substr(0, 12);
  }
  return std::nullopt;
}

}  // namespace daxl
