#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daxl/cli/batch/request.hpp"
#include "daxl/cli/net/fetched_record.hpp"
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

// The memory a record's check may take, its result included, for each byte
// of the record: about the most that parsing many short fields and writing a
// JSON result with every character escaped take (measured on records of
// MAX_RECORD_BYTES).
inline constexpr std::size_t CHECK_BYTES_PER_RECORD_BYTE = 40;

// The memory checking the request may take: CHECK_BYTES_PER_RECORD_BYTE for
// each byte its record file has now (a stat, so an estimate), for at most
// MAX_RECORD_BYTES + 1 of them, which is all that is read of any file. A
// record that is no regular file fails before it is read, and takes little.
std::size_t check_bytes(const Request& request);

// The memory checking a fetched record may take, as for a file.
std::size_t check_bytes(const FetchedRecord& fetched);

// A request's verdict, and where its record was fetched from in the end.
struct CheckedRecord {
  Verification result;
  std::optional<std::string> fetched_from;
};

// Verifies a record file and, when the request names one, its asset file,
// as verify does; both must be regular files. Throws the failures of reading
// and hashing, and SystemFailure when the batch is abandoned while an asset
// is hashed.
CheckedRecord check_record_request(const Request& request, const RequestSettings& settings);

// Verifies the record that a URL request fetched, as verify-url does, with
// the asset file when the request names one (a regular file). Throws as
// check_fetched_record does, and as check_record_request for the asset.
CheckedRecord check_fetched_request(const Request& request, const FetchedRecord& fetched,
                                    const RequestSettings& settings);

}  // namespace daxl::cli
