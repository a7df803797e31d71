#pragma once

#include <string>

#include "daxl/testing/test_server.hpp"

namespace daxl::testing {

// A throw-away certificate authority made with the openssl tool, for TLS
// tests against servers on 127.0.0.1. Its certificate file doubles as a
// trusted-root file.
struct TestCa {
  std::string certificate;  // PEM file
  std::string key;          // PEM file
};

// Makes a CA called `name` (also the name of its temporary directory).
TestCa make_test_ca(const std::string& name);

// Issues a server certificate for the subject alternative name, such as
// "IP:127.0.0.1" or "DNS:other.example", signed by the CA, valid from now
// for `days` (a negative number: expired since).
TlsIdentity issue_certificate(const TestCa& ca, const std::string& name, const std::string& subject_alt_name,
                              int days = 2);

// A hashed certificate directory holding the CA's certificate, as
// scripts/hash-roots makes the program's own; made beside the CA.
std::string hashed_directory(const TestCa& ca);

}  // namespace daxl::testing
