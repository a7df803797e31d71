#include "daxl/core/verify.hpp"
#include "daxl/cli/base/exit_status.hpp"
#include "daxl/cli/commands/commands.hpp"
#include "daxl/cli/inputs/option_values.hpp"
#include "daxl/cli/report/report.hpp"
#include "daxl/cli/terminal/output.hpp"

namespace daxl::cli {
namespace {

constexpr std::string_view NO_FIELD_HINT =
    "daxl: no Name: value line found; is this the record? (the asset goes after --asset)";

}  // namespace

int command_verify(const Arguments& args) {
  // The pinned key is resolved first, and the record is loaded before the asset
  // is read, so the earliest failure is the one reported.
  auto pinned_keys = pinned_keys_argument(args);
  auto trust = trust_argument(args);
  FieldMap fields = load_record_argument(args.record, "if it is the asset, give it with --asset");
  const auto asset_digest = asset_digest_argument(args);
  const Verification result = verify(std::move(fields), {.asset_sha256 = asset_digest,
                                                         .given_asset_sha256 = given_asset_digest(args),
                                                         .pinned_keys = std::move(pinned_keys),
                                                         .trust = std::move(trust),
                                                         .now = TrustClock::now()});
  print_result(
      result,
      {.as_json = args.json, .verbose = args.verbose, .quiet = args.quiet, .asset_name = asset_name_argument(args)});
  // Text that holds no field at all may be the asset given in the record's place.
  if (result.fields.empty() && !args.quiet) write_stderr({own(NO_FIELD_HINT)});
  return verdict_status(result.ok);
}

}  // namespace daxl::cli
