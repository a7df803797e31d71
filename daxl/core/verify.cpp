#include "daxl/core/verify.hpp"

#include <algorithm>

#include "daxl/core/base64.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/text.hpp"

namespace daxl {
namespace {

bool has_format(const FieldMap& fields) {
  return value_or_empty(fields, "version") == "DAXL-1" &&
         std::all_of(REQUIRED.begin(), REQUIRED.end(),
                     [&](std::string_view name) { return present(fields, name).has_value(); });
}

std::optional<std::string> derive_from_record(const FieldMap& fields) {
  const auto type = present(fields, "asset-type");
  const auto id = present(fields, "asset-id");
  const auto digest = present(fields, "asset-sha256");
  if (!type || !id || !digest) return std::nullopt;
  return derive_daxl_id(*type, *id, *digest);
}

Check canonical_check(const FieldMap& fields, const std::optional<std::string>& fetched_url) {
  if (!fetched_url || fetched_url->empty()) return std::nullopt;
  // The record's own location is normalised first, so its failure is the one reported.
  const std::string claimed = normalize_canonical(value_or_empty(fields, "canonical"));
  return claimed == normalize_canonical(*fetched_url);
}

Check asset_check(const FieldMap& fields, const std::optional<std::string>& asset_sha256) {
  if (!asset_sha256) return std::nullopt;
  return *asset_sha256 == to_lower(value_or_empty(fields, "asset-sha256"));
}

Check key_check(const FieldMap& fields, const std::optional<std::string>& pinned_key) {
  if (!pinned_key) return std::nullopt;
  const auto record_key = present(fields, "public-key");
  return record_key && decode_base64(*record_key) == *pinned_key;
}

}  // namespace

Verification verify(const FieldMap& fields, const std::optional<std::string>& fetched_url,
                    const std::optional<std::string>& asset_sha256,
                    const std::optional<std::string>& pinned_key) {
  const bool format = has_format(fields);
  std::optional<std::string> derived = derive_from_record(fields);
  const bool daxl_id = derived && value_or_empty(fields, "daxl-id") == *derived;
  const Check signature = verify_signature(fields);
  const Check canonical = canonical_check(fields, fetched_url);
  const Check asset = asset_check(fields, asset_sha256);
  const Check key = key_check(fields, pinned_key);

  const bool ok = format && signature == true && daxl_id && canonical != false && asset != false && key != false;
  std::vector<NamedCheck> checks = {
      {"format", format}, {"signature", signature}, {"daxl-id", daxl_id}, {"canonical", canonical}, {"asset", asset}};
  if (pinned_key) checks.push_back({"key", key});
  return Verification{
      ok,
      fields,
      std::move(checks),
      std::move(derived),
      asset_sha256,
  };
}

}  // namespace daxl
