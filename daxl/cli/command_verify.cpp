#include "daxl/cli/asset_hash.hpp"
#include "daxl/cli/commands.hpp"
#include "daxl/cli/report.hpp"
#include "daxl/core/record_file.hpp"
#include "daxl/core/verify.hpp"

namespace daxl::cli {

int command_verify(const Arguments& args) {
  // The record is loaded before the asset is read, so its failure is reported first.
  const FieldMap fields = load_record(args.value("record"));
  std::optional<std::string> asset_digest;
  if (const auto asset = args.optional_value("asset"); asset && !asset->empty()) asset_digest = hash_file(*asset);
  const Verification result = verify(fields, std::nullopt, asset_digest);
  _print_result(result, args.flag("json"));
  return result.ok ? 0 : 1;
}

}  // namespace daxl::cli
