#pragma once

#include <string>
#include <string_view>

#include "daxl/core/base64.hpp"
#include "daxl/core/record.hpp"

// Ed25519 signing for tests only: the program itself never signs or makes keys.
namespace daxl::testing {

// A fresh Ed25519 key pair as raw bytes.
struct TestKey {
  std::string private_key;  // the 32-byte seed
  std::string public_key;   // 32 bytes
};

// Makes a new random key pair. Throws std::runtime_error if OpenSSL fails.
TestKey make_test_key();

// The raw 64-byte pure Ed25519 signature of the message.
std::string sign(const TestKey& key, std::string_view message);

// Standard Base64 with "=" padding, as a signer would write it.
using ::daxl::encode_base64;

// The fields with public-key set to the key's Base64 and signature set to the
// Base64 signature of the resulting signing message.
FieldMap sign_record(FieldMap fields, const TestKey& key);

// A complete record of a model whose asset is `asset`, published at
// `canonical` and signed with the key, in line format.
std::string signed_record_lines(const std::string& canonical, const TestKey& key, std::string_view asset);

}  // namespace daxl::testing
