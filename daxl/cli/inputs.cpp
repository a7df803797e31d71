#include "daxl/cli/inputs.hpp"

#include <unistd.h>

#include "daxl/cli/asset_hash.hpp"
#include "daxl/core/file.hpp"
#include "daxl/core/record_file.hpp"

namespace daxl::cli {

FieldMap load_record_argument(const std::string& path) {
  if (path != STDIN_PATH) return load_record(path);
  return decode_record_file(read_all(STDIN_FILENO, "standard input"), path);
}

std::string hash_asset_argument(const std::string& path) {
  if (path != STDIN_PATH) return hash_file(path);
  return hash_descriptor(STDIN_FILENO, "standard input");
}

}  // namespace daxl::cli
