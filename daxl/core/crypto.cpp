#include "daxl/core/crypto.hpp"

#include <openssl/crypto.h>
#include <sodium/core.h>

#include "daxl/core/failure.hpp"

namespace daxl {

void start_crypto_for_local_checks() {
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS |
                          OPENSSL_INIT_NO_ADD_ALL_CIPHERS | OPENSSL_INIT_NO_ADD_ALL_DIGESTS | OPENSSL_INIT_NO_ATEXIT,
                      nullptr);
}

void start_signature_library() {
  if (sodium_init() < 0) throw SystemFailure("libsodium cannot start");
}

}  // namespace daxl
