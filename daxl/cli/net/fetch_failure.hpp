#pragma once

#include <chrono>
#include <optional>

#include "daxl/cli/net/failure_kind.hpp"
#include "daxl/core/failure.hpp"

// A fetch that failed, with what a program may read of it beside its words.
namespace daxl::cli {

struct FetchFacts {
  FailureKind kind = FailureKind::connect;
  std::optional<long> http_status = std::nullopt;                  // when a server answered with one
  std::optional<std::chrono::seconds> retry_after = std::nullopt;  // when the server asked to wait
  bool header_arrived = false;                                     // any of the response header came
  int attempts = 1;                                                // of the request, retries included
};

// A SystemFailure of the network or of the server's answer, with its facts.
class FetchFailure : public SystemFailure {
 public:
  FetchFailure(Message description, FetchFacts facts) : SystemFailure(std::move(description)), facts_(facts) {}
  const FetchFacts& facts() const { return facts_; }

 private:
  FetchFacts facts_;
};

}  // namespace daxl::cli
