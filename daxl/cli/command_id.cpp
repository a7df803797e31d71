#include "daxl/cli/commands.hpp"
#include "daxl/cli/output.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/text.hpp"

namespace daxl::cli {

int command_id(const Arguments& args) {
  const std::string& type = args.value("type");
  const std::string& asset_id = args.value("asset_id");
  const std::string& sha256 = args.value("sha256");
  check_utf8(type, "--type");
  check_utf8(asset_id, "--asset-id");
  check_utf8(sha256, "--sha256");
  const auto id = derive_daxl_id(type, asset_id, sha256);
  if (!id) {
    write_stderr({"unsupported asset type: " + quote(type)});
    return 2;
  }
  write_stdout({own(*id)});
  return 0;
}

}  // namespace daxl::cli
