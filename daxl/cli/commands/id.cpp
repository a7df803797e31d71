#include "daxl/cli/base/exit_status.hpp"
#include "daxl/cli/commands/commands.hpp"
#include "daxl/cli/terminal/output.hpp"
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
  // Any digest text makes an identifier, but only a file's SHA-256 in
  // hexadecimal makes one that a record can match (not sha256sum's whole line).
  if (!is_sha256_hex(args.sha256))
    write_stderr(
        {"daxl: warning: --sha256 is not 64 hexadecimal digits, so no record of a file will match this "
         "identifier"});
  write_stdout({own(*id)});
  return STATUS_VALID;
}

}  // namespace daxl::cli
