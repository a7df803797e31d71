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
  // A request's own key stands for --key and --trust alike.
  VerifyInputs inputs{.pinned_keys = request.key ? std::vector{*request.key} : settings.pinned_keys,
                      .trust = request.key ? nullptr : settings.trust};
  // As in verify and verify-url: the record before the asset, so that the
  // earliest failure is the one reported.
  std::optional<std::string> fetched_from;
  FieldMap fields;
  if (request.kind == Request::Kind::Record) {
    fields = load_record(request.target, {}, FileKinds::RegularOnly);
  } else {
    FetchedRecord fetched = settings.fetch(request.target);
    fields = fields_of_fetched_record(fetched);
    inputs.fetched_url = request.target;
    fetched_from = std::move(fetched.url);
  }
  inputs.asset_sha256 = asset_digest(request, settings);
  inputs.now = TrustClock::now();
  return {verify(std::move(fields), std::move(inputs)), std::move(fetched_from)};
}

}  // namespace daxl::cli
