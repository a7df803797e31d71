// The "inspect" command: a record's parsed fields and deterministic inputs.
#include "daxl/cli/base/exit_status.hpp"
#include "daxl/cli/commands/commands.hpp"
#include "daxl/cli/inputs/option_values.hpp"
#include "daxl/cli/report/json_report.hpp"
#include "daxl/cli/terminal/output.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/signing.hpp"

namespace daxl::cli {

int command_inspect(const Arguments& args) {
  const FieldMap fields = load_record_argument(args.record);
  const std::string input_digest = sha256(signing_input(fields));
  // Unlike the verdict, inspection derives an identifier from empty values too.
  const auto derived = derive_daxl_id(value_or_empty(fields, "asset-type"), value_or_empty(fields, "asset-id"),
                                      value_or_empty(fields, "asset-sha256"));

  std::map<std::string, ReportValue> shown;
  for (const auto& [name, value] : fields) shown[name] = ReportValue::of(value);
  write_stdout(lines_of(write_json_report(ReportValue::object({
      {"derived_daxl_id", derived ? ReportValue::of(*derived) : ReportValue::null()},
      {"fields", ReportValue::object(std::move(shown))},
      {"signing_input_sha256", ReportValue::of(input_digest)},
  }))));
  return STATUS_VALID;
}

}  // namespace daxl::cli
