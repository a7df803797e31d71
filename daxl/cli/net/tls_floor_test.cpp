// The floor applied to TLS contexts as a system configuration may leave them.
#include "daxl/cli/net/tls_floor.hpp"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <memory>

namespace daxl::cli {
namespace {

using Context = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// A client context whose lowest version and security level are as given.
Context context_with(long lowest_version, int security_level) {
  Context context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  EXPECT_TRUE(context);
  EXPECT_EQ(SSL_CTX_set_min_proto_version(context.get(), lowest_version), 1);
  SSL_CTX_set_security_level(context.get(), security_level);
  return context;
}

CURLcode apply_floor(SSL_CTX* context) {
  const TlsFloor& floor = tls_floor();
  return floor.callback(nullptr, context, floor.data);
}

// Anything below TLS 1.2 and security level 2 is raised to them; anything
// above stays as it was.
TEST(TlsFloor, OnlyRaises) {
  const struct {
    long lowest_version;
    long lowest_version_after;
  } versions[] = {
      {0, TLS1_2_VERSION},  // the lowest the library knows
      {TLS1_VERSION, TLS1_2_VERSION},
      {TLS1_1_VERSION, TLS1_2_VERSION},
      {TLS1_2_VERSION, TLS1_2_VERSION},
      {TLS1_3_VERSION, TLS1_3_VERSION},
  };
  for (const auto& [lowest_version, lowest_version_after] : versions) {
    const Context context = context_with(lowest_version, MIN_TLS_SECURITY_LEVEL);
    EXPECT_EQ(apply_floor(context.get()), CURLE_OK);
    EXPECT_EQ(SSL_CTX_get_min_proto_version(context.get()), lowest_version_after) << lowest_version;
  }
  const std::pair<int, int> levels[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {5, 5}};
  static_assert(MIN_TLS_SECURITY_LEVEL == 2);
  for (const auto& [level, level_after] : levels) {
    const Context context = context_with(TLS1_3_VERSION, level);
    EXPECT_EQ(apply_floor(context.get()), CURLE_OK);
    EXPECT_EQ(SSL_CTX_get_security_level(context.get()), level_after) << level;
    EXPECT_EQ(SSL_CTX_get_min_proto_version(context.get()), TLS1_3_VERSION) << level;
  }
}

}  // namespace
}  // namespace daxl::cli
