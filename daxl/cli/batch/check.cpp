#include "daxl/cli/batch/check.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "daxl/cli/inputs/asset_hash.hpp"
#include "daxl/cli/net/fetched_record_check.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/record.hpp"
#include "daxl/core/record_file.hpp"

namespace daxl::cli {
namespace {

// The asset's digest when the request names one; the hash stops when the
// batch is abandoned.
std::optional<std::string> asset_digest(const Request& request, const RequestSettings& settings) {
  if (!request.asset) return std::nullopt;
  const HashObserver stop_when_abandoned = [&](std::uint64_t, std::optional<std::uint64_t>) {
    if (settings.abandoned && settings.abandoned()) throw SystemFailure("the batch was abandoned");
  };
  return hash_file(*request.asset, stop_when_abandoned, FileKinds::RegularOnly);
}

// The inputs of a request's check but the record itself, where it was
// fetched from and the time: a request's own key stands for --key. With
// --trust, the trust file decides every key, so a request that names its own
// fails, before its asset is hashed.
VerifyInputs inputs_of(const Request& request, const RequestSettings& settings) {
  if (request.key && settings.trust)
    throw ValueFailure("the request names its own key, but with --trust the trust file decides every key");
  return {.asset_sha256 = asset_digest(request, settings),
          .given_asset_sha256 = request.sha256,
          .pinned_keys = request.key ? std::vector{*request.key} : settings.pinned_keys,
          .trust = settings.trust};
}

// The bytes a record of `size` bytes may take to check.
std::size_t record_check_bytes(std::size_t size) {
  return std::min<std::size_t>(size, MAX_RECORD_BYTES + 1) * CHECK_BYTES_PER_RECORD_BYTE;
}

}  // namespace

std::size_t check_bytes(const Request& request) {
  struct stat file {};
  if (::stat(request.target.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return 0;
  return record_check_bytes(static_cast<std::size_t>(file.st_size));
}

std::size_t check_bytes(const FetchedRecord& fetched) { return record_check_bytes(fetched.body.size()); }

// As in verify and verify-url, the record comes before the asset, so that
// the earliest failure is the one reported.
CheckedRecord check_record_request(const Request& request, const RequestSettings& settings) {
  FieldMap fields = load_record(request.target, {}, FileKinds::RegularOnly);
  VerifyInputs inputs = inputs_of(request, settings);
  inputs.now = TrustClock::now();
  return {.result = verify(std::move(fields), std::move(inputs)), .fetched_from = std::nullopt};
}

CheckedRecord check_fetched_request(const Request& request, const FetchedRecord& fetched,
                                    const RequestSettings& settings) {
  return {.result = check_fetched_record(fetched, request.target, [&] { return inputs_of(request, settings); }),
          .fetched_from = fetched.url};
}

}  // namespace daxl::cli
