#pragma once

#include <stdexcept>

namespace daxl {

// The three kinds of failure. Each is raised where the fault arises, carries a
// description that names the file, position or status involved, and is caught
// only in the command line's main, which prints "daxl: " and the description.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The operating system or the network refused: a file, a connection, TLS, a
// timeout, an HTTP error status, a write to standard output.
class SystemFailure : public Failure {
 public:
  using Failure::Failure;
};

// Input that cannot be decoded or understood.
class ValueFailure : public Failure {
 public:
  using Failure::Failure;
};

// A required map entry is absent.
class MissingKeyFailure : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace daxl
