#include "daxl/cli/commands.hpp"
#include "daxl/cli/inputs.hpp"
#include "daxl/cli/output.hpp"
#include "daxl/cli/parser.hpp"
#include "daxl/cli/report.hpp"
#include "daxl/core/verify.hpp"

namespace daxl::cli {

int command_verify(const Arguments& args) {
  const std::string& record = args.value("record");
  std::optional<std::string> asset = args.optional_value("asset");
  if (asset && asset->empty()) asset.reset();  // an empty --asset counts as not given
  if (record == STDIN_PATH && asset == STDIN_PATH) {
    write_stderr(usage_error_text(build_parser(), args.command,
                                  "the record and the asset cannot both be read from standard input"));
    return 2;
  }
  // The record is loaded before the asset is read, so its failure is reported first.
  const FieldMap fields = load_record_argument(record);
  const std::optional<std::string> asset_digest =
      asset ? std::optional(hash_asset_argument(*asset)) : std::nullopt;
  const Verification result = verify(fields, std::nullopt, asset_digest);
  _print_result(result, args.flag("json"));
  return result.ok ? 0 : 1;
}

}  // namespace daxl::cli
