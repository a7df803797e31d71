#pragma once

namespace daxl {

// Starts the cryptography library without reading its configuration file.
// Hashing and checking signatures do not depend on that file, and reading it
// is a fixed cost of every run; only fetching, whose TLS follows the system's
// policy, needs it. Call before any other cryptographic function, or not at
// all (the library then starts with its configuration on first use).
void start_crypto_without_configuration();

}  // namespace daxl
