#include <string>
#include <utility>

#include "daxl/cli/base/exit_status.hpp"
#include "daxl/cli/commands/commands.hpp"
#include "daxl/cli/inputs/option_values.hpp"
#include "daxl/cli/net/fetch.hpp"
#include "daxl/cli/net/fetched_record_check.hpp"
#include "daxl/cli/net/trusted_roots.hpp"
#include "daxl/cli/report/report.hpp"
#include "daxl/core/text.hpp"
#include "daxl/core/verify.hpp"

namespace daxl::cli {

int command_verify_url(const Arguments& args) {
  const std::string& url = args.url;
  check_utf8(url, "URL");
  // The certificate file and the pinned key are checked before anything is
  // fetched, and the record is fetched before the asset is read, so the
  // earliest failure is reported.
  const auto trusted_roots = choose_trusted_roots(args.cacert);
  auto pinned_keys = pinned_keys_argument(args);
  auto trust = trust_argument(args);
  FetchedRecord fetched = fetch_record(url, trusted_roots(), static_cast<int>(args.retries.value_or(0)));
  const Verification result = check_fetched_record(fetched, url, [&] {
    return VerifyInputs{.asset_sha256 = asset_digest_argument(args),
                        .given_asset_sha256 = given_asset_digest(args),
                        .pinned_keys = std::move(pinned_keys),
                        .trust = std::move(trust)};
  });
  print_result(result, {.as_json = args.json,
                        .verbose = args.verbose,
                        .fetched_from = std::move(fetched.url),
                        .quiet = args.quiet,
                        .asset_name = asset_name_argument(args)});
  return verdict_status(result.ok);
}

}  // namespace daxl::cli
