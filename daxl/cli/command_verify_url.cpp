#include <optional>
#include <string>
#include <utility>

#include "daxl/cli/commands.hpp"
#include "daxl/cli/exit_status.hpp"
#include "daxl/cli/fetch.hpp"
#include "daxl/cli/fetched_record_check.hpp"
#include "daxl/cli/inputs.hpp"
#include "daxl/cli/report.hpp"
#include "daxl/cli/trusted_roots.hpp"
#include "daxl/core/text.hpp"
#include "daxl/core/verify.hpp"

namespace daxl::cli {

int command_verify_url(const Arguments& args) {
  const std::string& url = args.url;
  check_utf8(url, "URL");
  // The certificate file and the pinned key are checked before anything is
  // fetched, and the record is fetched before the asset is read, so the
  // earliest failure is reported. The certificate file is read once, here:
  // TLS then trusts the very bytes checked.
  std::optional<std::string> ca_certificates;
  if (args.cacert) ca_certificates = read_ca_file(*args.cacert);
  const auto pinned_key = pinned_key_argument(args);
  FetchedRecord fetched = fetch_record(url, std::move(ca_certificates));
  const Verification result = verify_fetched_record(url, fetched.body, asset_digest_argument(args), pinned_key);
  print_result(result, {args.json, args.verbose, std::move(fetched.url), args.quiet, asset_name_argument(args)});
  return verdict_status(result.ok);
}

}  // namespace daxl::cli
