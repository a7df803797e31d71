#include "daxl/cli/fetched_record_check.hpp"

#include <utility>

#include "daxl/core/record.hpp"

namespace daxl::cli {

Verification verify_fetched_record(const std::string& url, std::string_view body,
                                   std::optional<std::string> asset_sha256, std::optional<std::string> pinned_key) {
  return verify(parse_record(body),
                {.fetched_url = url, .asset_sha256 = std::move(asset_sha256), .pinned_key = std::move(pinned_key)});
}

}  // namespace daxl::cli
