#pragma once

#include <curl/curl.h>

namespace daxl::cli {

// The weakest TLS that a fetch accepts, whatever the system's OpenSSL
// configuration (OPENSSL_CONF) allows; a stricter configuration stays in force.
// OpenSSL's level 2: 112 bits of security, so RSA and DH keys below 2,048
// bits, ECC keys below 224 bits and RC4 are refused.
inline constexpr int MIN_TLS_SECURITY_LEVEL = 2;

// A TLS-context callback for libcurl and the data to give it: it raises the
// context's security level to MIN_TLS_SECURITY_LEVEL, its lowest protocol to
// TLS 1.2, and removes cipher suites without encryption (NULL) or without
// authentication (anonymous), keeping the order and choice of the rest. A
// context it cannot change fails the handshake.
struct TlsFloor {
  curl_ssl_ctx_callback callback;
  void* data;
};

// The floor, its libssl functions looked up on first use in the libssl that
// libcurl has loaded (this is the one place outside the core that calls
// OpenSSL; transfer_failure.cpp only names its certificate verification
// results). Throws SystemFailure when libcurl brought no such libssl.
const TlsFloor& tls_floor();

}  // namespace daxl::cli
