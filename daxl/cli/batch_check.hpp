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
  // True once the batch is going: a long hash ends early.
  std::function<bool()> abandoned;
};

// A request's verdict, and where its record was fetched from in the end.
struct Verified {
  Verification result;
  std::optional<std::string> fetched_from;
};

// Verifies a record file and, when the request names one, its asset file,
// as verify does; both must be regular files. Throws the failures of reading
// and hashing, and SystemFailure when the batch is abandoned while an asset
// is hashed.
Verified check_record_request(const Request& request, const RequestSettings& settings);

// Verifies the record that a URL request fetched, as verify-url does, with
// the asset file when the request names one (a regular file). Throws as
// fields_of_fetched_record does, and as check_record_request for the asset.
Verified check_fetched_request(const Request& request, const FetchedRecord& fetched, const RequestSettings& settings);

}  // namespace daxl::cli
