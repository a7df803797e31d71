#include "daxl/cli/commands.hpp"
#include "daxl/cli/exit_status.hpp"
#include "daxl/cli/output.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/text.hpp"

namespace daxl::cli {

int command_id(const Arguments& args) {
  check_utf8(args.type, "--type");
  check_utf8(args.asset_id, "--asset-id");
  check_utf8(args.sha256, "--sha256");
  const auto id = derive_daxl_id(args.type, args.asset_id, args.sha256);
  if (!id) {
    write_stderr({"unsupported asset type: " + quote(args.type)});
    return STATUS_FAILURE;
  }
  write_stdout({own(*id)});
  return STATUS_VALID;
}

}  // namespace daxl::cli
