#include "daxl/cli/net/tls_floor.hpp"

#include <openssl/ssl.h>

#include <string>

#include "daxl/cli/net/curl_library.hpp"
#include "daxl/core/failure.hpp"

namespace daxl::cli {
namespace {

// The libssl functions the floor calls, from the copy libcurl uses: the
// program itself links only libcrypto.
struct Libssl {
  decltype(&::SSL_CTX_get_security_level) get_security_level;
  decltype(&::SSL_CTX_set_security_level) set_security_level;
  decltype(&::SSL_CTX_ctrl) ctrl;
  decltype(&::SSL_CTX_get_ciphers) get_ciphers;
  decltype(&::SSL_CTX_set_cipher_list) set_cipher_list;
  decltype(&::SSL_CTX_set_ciphersuites) set_ciphersuites;
  decltype(&::SSL_CIPHER_get_name) cipher_name;
  decltype(&::SSL_CIPHER_get_cipher_nid) cipher_nid;
  decltype(&::SSL_CIPHER_get_auth_nid) auth_nid;
  decltype(&::SSL_CIPHER_get_kx_nid) kx_nid;
};

Message missing_from_libssl(const char* name) {
  return "cannot hold TLS to its floor: the HTTP client library brought no OpenSSL libssl (it has no " + own(name) +
         ")";
}

Libssl load() {
  void* const handle = curl_library().handle;
  Libssl ssl{};
  resolve(handle, "SSL_CTX_get_security_level", ssl.get_security_level, missing_from_libssl);
  resolve(handle, "SSL_CTX_set_security_level", ssl.set_security_level, missing_from_libssl);
  resolve(handle, "SSL_CTX_ctrl", ssl.ctrl, missing_from_libssl);
  resolve(handle, "SSL_CTX_get_ciphers", ssl.get_ciphers, missing_from_libssl);
  resolve(handle, "SSL_CTX_set_cipher_list", ssl.set_cipher_list, missing_from_libssl);
  resolve(handle, "SSL_CTX_set_ciphersuites", ssl.set_ciphersuites, missing_from_libssl);
  resolve(handle, "SSL_CIPHER_get_name", ssl.cipher_name, missing_from_libssl);
  resolve(handle, "SSL_CIPHER_get_cipher_nid", ssl.cipher_nid, missing_from_libssl);
  resolve(handle, "SSL_CIPHER_get_auth_nid", ssl.auth_nid, missing_from_libssl);
  resolve(handle, "SSL_CIPHER_get_kx_nid", ssl.kx_nid, missing_from_libssl);
  return ssl;
}

// No encryption (eNULL) or no authentication of the server (aNULL).
bool is_weak(const Libssl& ssl, const SSL_CIPHER* cipher) {
  return ssl.cipher_nid(cipher) == NID_undef || ssl.auth_nid(cipher) == NID_auth_null;
}

void append(std::string& list, const char* name) {
  if (!list.empty()) list += ':';
  list += name;
}

// Removes the weak suites, the system's order kept. TLS 1.3 suites (whose
// key exchange is "any") are set apart from the older ones, as OpenSSL keeps
// them.
bool remove_weak_ciphers(const Libssl& ssl, SSL_CTX* context) {
  const STACK_OF(SSL_CIPHER)* ciphers = ssl.get_ciphers(context);
  if (!ciphers) return false;
  std::string tls12, tls13;
  bool tls12_removed = false, tls13_removed = false;
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
    const SSL_CIPHER* cipher = sk_SSL_CIPHER_value(ciphers, i);
    const bool is_tls13 = ssl.kx_nid(cipher) == NID_kx_any;
    if (is_weak(ssl, cipher)) {
      (is_tls13 ? tls13_removed : tls12_removed) = true;
    } else {
      append(is_tls13 ? tls13 : tls12, ssl.cipher_name(cipher));
    }
  }
  if (tls13_removed && ssl.set_ciphersuites(context, tls13.c_str()) != 1) return false;
  if (!tls12_removed) return true;
  // OpenSSL refuses an empty list for TLS 1.2 and older; none is left, so
  // only TLS 1.3 may be spoken.
  if (tls12.empty()) return ssl.ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_3_VERSION, nullptr) == 1;
  return ssl.set_cipher_list(context, tls12.c_str()) == 1;
}

// Runs after libcurl and the system configuration have set the context up.
CURLcode hold_to_floor(CURL*, void* ssl_context, void* data) {
  const Libssl& ssl = *static_cast<const Libssl*>(data);
  SSL_CTX* const context = static_cast<SSL_CTX*>(ssl_context);
  if (!remove_weak_ciphers(ssl, context)) return CURLE_SSL_CIPHER;
  if (ssl.get_security_level(context) < MIN_TLS_SECURITY_LEVEL) {
    ssl.set_security_level(context, MIN_TLS_SECURITY_LEVEL);
  }
  // 0, for the lowest version the library knows, is below it too.
  const long lowest = ssl.ctrl(context, SSL_CTRL_GET_MIN_PROTO_VERSION, 0, nullptr);
  if (lowest < TLS1_2_VERSION && ssl.ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr) != 1) {
    return CURLE_SSL_CONNECT_ERROR;
  }
  return CURLE_OK;
}

}  // namespace

const TlsFloor& tls_floor() {
  // Looked up once; a failed look-up is retried by the next call.
  static const Libssl ssl = load();
  static const TlsFloor floor{.callback = hold_to_floor, .data = const_cast<Libssl*>(&ssl)};
  return floor;
}

}  // namespace daxl::cli
