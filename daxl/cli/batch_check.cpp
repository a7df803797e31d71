#include "daxl/cli/batch_check.hpp"

#include <utility>

#include "daxl/cli/asset_hash.hpp"
#include "daxl/cli/fetched_record_check.hpp"
#include "daxl/core/failure.hpp"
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

}  // namespace

Verified check_request(const Request& request, const RequestSettings& settings) {
  std::optional<std::string> pinned_key = request.key ? request.key : settings.pinned_key;
  // As in verify and verify-url: the record before the asset, so that the
  // earliest failure is the one reported.
  if (request.kind == Request::Kind::Record) {
    FieldMap fields = load_record(request.target, {}, FileKinds::RegularOnly);
    std::optional<std::string> asset_sha256 = asset_digest(request, settings);
    return {verify(std::move(fields), {.asset_sha256 = std::move(asset_sha256), .pinned_key = std::move(pinned_key)}),
            std::nullopt};
  }
  FetchedRecord fetched = settings.fetch(request.target);
  return {verify_fetched_record(request.target, fetched.body, asset_digest(request, settings), std::move(pinned_key)),
          std::move(fetched.url)};
}

}  // namespace daxl::cli
