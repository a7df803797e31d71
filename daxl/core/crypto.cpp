#include "daxl/core/crypto.hpp"

#include <openssl/crypto.h>

namespace daxl {

void start_crypto_without_configuration() { OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr); }

}  // namespace daxl
