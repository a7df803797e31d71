#include "daxl/cli/inputs/option_values.hpp"

#include <unistd.h>

#include <filesystem>

#include "daxl/cli/inputs/asset_hash.hpp"
#include "daxl/cli/inputs/pinned_key.hpp"
#include "daxl/cli/terminal/output.hpp"
#include "daxl/cli/terminal/progress.hpp"
#include "daxl/cli/terminal/progress_text.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/file.hpp"
#include "daxl/core/record_file.hpp"

namespace daxl::cli {

FieldMap load_record_argument(const std::string& path, std::string_view asset_hint) {
  if (path != STDIN_PATH) {
    try {
      return load_record(path, asset_hint);
    } catch (const SystemFailure& failure) {
      // A URL typed where a file goes: say which command fetches it.
      const auto scheme = url_scheme(path);
      if (!scheme || path.find("://") == std::string::npos || std::filesystem::exists(path)) throw;
      throw SystemFailure(failure.description() + "; to fetch and verify a published record, use: daxl verify-url URL");
    }
  }
  const std::string bytes = read_all(STDIN_FILENO, "standard input", record_bound(asset_hint));
  // A download that failed before its first byte is no invalid record.
  if (bytes.empty()) throw ValueFailure("no record on standard input");
  return decode_record(bytes, format_of_content(bytes), "standard input", asset_hint);
}

std::optional<std::string> asset_argument(const Arguments& args) {
  std::optional<std::string> asset = args.asset;
  if (asset && asset->empty()) asset.reset();
  return asset;
}

std::optional<std::string> given_asset_digest(const Arguments& args) {
  if (!args.asset_sha256) return std::nullopt;
  return args.asset_sha256->digits;
}

std::optional<std::string> asset_digest_argument(const Arguments& args) {
  // An empty --asset is most often a script's empty variable.
  if (args.asset && args.asset->empty() && !args.quiet)
    write_stderr({"daxl: note: --asset is empty, so no asset file is checked"});
  const auto asset = asset_argument(args);
  if (!asset) return std::nullopt;
  const auto progress = progress_on_terminal(STDERR_FILENO, !args.no_progress && !args.quiet);
  HashObserver observe;
  if (progress)
    observe = [&progress](std::uint64_t hashed, std::optional<std::uint64_t> size) {
      progress->observe([&](TerminalProgress::Clock::duration elapsed, std::size_t max_width) {
        return hash_progress_text(hashed, size, elapsed, max_width);
      });
    };
  if (*asset == STDIN_PATH) return hash_descriptor(STDIN_FILENO, "standard input", observe);
  return hash_file(*asset, observe);
}

std::optional<Message> asset_name_argument(const Arguments& args) {
  const auto asset = asset_argument(args);
  if (!asset) return std::nullopt;
  return *asset == STDIN_PATH ? own("standard input") : quoted_path(*asset);
}

std::shared_ptr<const TrustFile> trust_argument(const Arguments& args) {
  if (!args.trust) return nullptr;
  LargeBytes text = read_large_file(*args.trust, {MAX_TRUST_FILE_BYTES, "a trust file"});
  return std::make_shared<const TrustFile>(read_trust_file(std::move(text), quoted_path(*args.trust)));
}

std::vector<std::string> pinned_keys_argument(const Arguments& args) {
  return args.key ? resolve_pinned_keys(*args.key) : std::vector<std::string>{};
}

}  // namespace daxl::cli
