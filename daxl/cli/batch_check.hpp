#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daxl/cli/batch_request.hpp"
#include "daxl/cli/fetch.hpp"
#include "daxl/core/verify.hpp"

namespace daxl::cli {

// What every request of a batch shares.
struct RequestSettings {
  // The raw keys given with --key, or the trust file given with --trust,
  // for the requests without a key of their own.
  std::vector<std::string> pinned_keys;
  std::shared_ptr<const TrustFile> trust;
  // Fetches the record that a URL request names, as verify-url fetches it.
  std::function<FetchedRecord(const std::string& url)> fetch;
  // True once the batch is going: a long hash ends early.
  std::function<bool()> abandoned;
};

// A request's verdict, and where its record was fetched from in the end.
struct Verified {
  Verification result;
  std::optional<std::string> fetched_from;
};

// Verifies what a request asks for, as verify and verify-url would: a record
// file and an asset file must be regular files. Throws the failures of
// reading, hashing and fetching, and SystemFailure when the batch is
// abandoned while an asset is hashed.
Verified check_request(const Request& request, const RequestSettings& settings);

}  // namespace daxl::cli
