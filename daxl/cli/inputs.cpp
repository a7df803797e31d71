/*
 * Turns command-line arguments into the inputs that commands use: a record loaded from a path, the
 * digest of an asset, and a resolved pinned key. A path of "-" makes the record or asset come from
 * standard input.
 */
#include "daxl/cli/inputs.hpp"

#include <unistd.h>

#include "daxl/cli/asset_hash.hpp"
#include "daxl/cli/pinned_key.hpp"
#include "daxl/cli/progress.hpp"
#include "daxl/core/file.hpp"
#include "daxl/core/record_file.hpp"

namespace daxl::cli {

FieldMap load_record_argument(const std::string& path, std::string_view too_large_hint) {
  if (path != STDIN_PATH) return load_record(path, too_large_hint);
  // Standard input has no file name to judge the format by, so the format is taken from the bytes,
  // which are read only up to record_bound.
  const std::string bytes = read_all(STDIN_FILENO, "standard input", record_bound(too_large_hint));
  return decode_record(bytes, format_of_content(bytes), quoted_path(path));
}

std::optional<std::string> asset_argument(const Arguments& args) {
  std::optional<std::string> asset = args.asset;
  // An empty --asset counts as no asset at all.
  if (asset && asset->empty()) asset.reset();
  return asset;
}

std::optional<std::string> asset_digest_argument(const Arguments& args) {
  const auto asset = asset_argument(args);
  if (!asset) return std::nullopt;
  const auto progress = progress_on_terminal(STDERR_FILENO, !args.no_progress);
  HashObserver observe;
  // The observer stays empty unless progress_on_terminal gives a display, which --no-progress
  // suppresses.
  if (progress)
    observe = [&progress](std::uint64_t hashed, std::optional<std::uint64_t> size) { progress->observe(hashed, size); };
  if (*asset == STDIN_PATH) return hash_descriptor(STDIN_FILENO, "standard input", observe);
  return hash_file(*asset, observe);
}

std::optional<std::string> pinned_key_argument(const Arguments& args) {
  // Without --key nothing is resolved.
  return args.key ? std::optional(resolve_pinned_key(*args.key)) : std::nullopt;
}

}  // namespace daxl::cli
