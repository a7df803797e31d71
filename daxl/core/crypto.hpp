#pragma once

namespace daxl {

// Starts the cryptography library for the commands that work offline, leaving
// out fixed costs of every run: reading its configuration file (hashing and
// checking signatures do not depend on it; only fetching, whose TLS follows
// the system's policy, needs it), loading its error strings (daxl never shows
// the library's own errors), filling its table of legacy cipher and digest
// names, which it copies into its name map on the first fetch (algorithms are
// fetched by the names their providers give them), and freeing its state at
// exit, which the operating system does at once. Call before any other
// cryptographic function, or not at all (the library then starts with its
// defaults on first use).
void start_crypto_for_local_checks();

// Starts libsodium, which checks Ed25519 signatures: it picks its code for
// the processor and seeds its random source. Call once, before any thread
// starts and before the first signature check. Throws SystemFailure when
// libsodium reports that it cannot start.
void start_signature_library();

}  // namespace daxl
