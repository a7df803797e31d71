// Ed25519 verifications per second of one processor with libsodium, as
// `openssl speed ed25519` measures OpenSSL's: one signature over a 20-byte
// message checked over and over for SECONDS seconds (default 3). Prints the
// rate alone. bench/batch_throughput.py compiles it and runs one per processor
// at once. Usage: sodium_verify_speed [SECONDS]
#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr std::size_t MESSAGE_BYTES = 20;
constexpr int CHECKS_PER_CLOCK_READ = 64;

}  // namespace

int main(int argc, char** argv) {
  const std::chrono::duration<double> seconds(argc > 1 ? std::stod(argv[1]) : 3.0);
  if (sodium_init() < 0) return 2;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  std::array<unsigned char, MESSAGE_BYTES> message{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  randombytes_buf(message.data(), message.size());
  crypto_sign_keypair(public_key.data(), secret_key.data());
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_key.data());

  const auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> elapsed{};
  unsigned long checks = 0;
  while (elapsed < seconds) {
    for (int i = 0; i < CHECKS_PER_CLOCK_READ; ++i, ++checks)
      if (crypto_sign_verify_detached(signature.data(), message.data(), message.size(), public_key.data()) != 0)
        return 1;
    elapsed = std::chrono::steady_clock::now() - start;
  }
  std::printf("%.0f\n", static_cast<double>(checks) / elapsed.count());
}
