#include "daxl/cli/report/report_details.hpp"

#include "daxl/core/base64.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/text.hpp"

namespace daxl::cli {
namespace {

struct RecordClaim {
  std::string_view field;
  std::string_view label;
  std::string_view json_name;
};

// The publisher is what the record says; only a pinned key (--key) or a
// trust file's entry (--trust) ties the record to a known signer.
constexpr RecordClaim RECORD_CLAIMS[] = {
    {"publisher", "claimed publisher", "claimed_publisher"},
    {"asset-type", "asset type", "asset_type"},
    {"asset-id", "asset id", "asset_id"},
    {"asset-sha256", "declared sha256", "declared_asset_sha256"},
    {"public-key", "public key", "public_key"},
    {"canonical", "canonical", "canonical"},
    {"generated-at", "generated at", "generated_at"},  // when the record says it was made; not checked
};

std::optional<std::string> redacted(const std::optional<std::string>& url) {
  return url ? std::optional(redact_userinfo(*url)) : std::nullopt;
}

// The pinned key; of several, the one the record's key matched (and which it
// was), else all of them.
std::string pinned_key_fact(const Verification& result) {
  const std::vector<std::string>& keys = result.inputs.pinned_keys;
  if (keys.size() == 1) return encode_base64(keys.front());
  if (const auto matched = result.pinned_key_match)
    return encode_base64(keys[*matched]) + " (key " + std::to_string(*matched + 1) + " of " +
           std::to_string(keys.size()) + ")";
  std::vector<std::string> shown;
  for (const std::string& key : keys) shown.push_back(encode_base64(key));
  return join(shown, ", ");
}

// The trust file's entry that trusts the record, by line, or none.
std::optional<std::string> trusted_by_fact(const Verification& result) {
  const std::optional<TrustDecision>& decision = result.trust_decision;
  if (!decision || decision->refusal) return std::nullopt;
  return result.inputs.trust->name.text() + " line " + std::to_string(decision->line);
}

}  // namespace

std::vector<Fact> facts(const Verification& result, const std::optional<std::string>& fetched_from) {
  std::vector<Fact> shown;
  for (const RecordClaim& claim : RECORD_CLAIMS) {
    const auto value = present(result.fields, claim.field);
    if (!value) {
      shown.push_back({claim.label, claim.json_name, std::nullopt});
    } else {
      // A key as the bytes compared, so that two spellings of one key look alike.
      shown.push_back(
          {claim.label, claim.json_name, claim.field == "public-key" ? canonical_base64(*value) : std::string(*value)});
    }
  }
  const VerifyInputs& inputs = result.inputs;
  if (inputs.fetched_url) shown.push_back({"url", "url", redacted(inputs.fetched_url)});
  if (fetched_from) shown.push_back({"fetched from", "fetched_url", redacted(fetched_from)});
  if (inputs.asset_sha256) shown.push_back({"asset file sha256", "asset_file_sha256", inputs.asset_sha256});
  if (inputs.given_asset_sha256) shown.push_back({"given sha256", "given_asset_sha256", inputs.given_asset_sha256});
  if (!inputs.pinned_keys.empty()) shown.push_back({"pinned key", "pinned_key", pinned_key_fact(result)});
  if (inputs.trust) shown.push_back({"trusted by", "trusted_by", trusted_by_fact(result)});
  return shown;
}

}  // namespace daxl::cli
