#pragma once

#include <stdexcept>
#include <utility>

#include "daxl/core/message.hpp"

namespace daxl {

// The three kinds of failure. Each is raised where the fault arises, carries a
// description that names the file, position or status involved, and is caught
// in the command line's main, which prints "daxl: " and the description, or,
// where the run goes on, turned into one batch request's outcome or one
// check's reason.
// The description keeps outside text (a file name, a URL, a record's value)
// apart from daxl's words, so that it can be shaped where it is shown; what()
// gives the whole text, every piece exact.
class Failure : public std::runtime_error {
 public:
  explicit Failure(Message description)
      : std::runtime_error(description.text()), description_(std::move(description)) {}
  const Message& description() const { return description_; }

 private:
  Message description_;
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

// A required map entry is absent. Never thrown: a missing field fails its
// check instead. Kept as the third kind that callers name.
class MissingKeyFailure : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace daxl
