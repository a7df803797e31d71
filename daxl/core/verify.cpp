/*
 * Verifies a record: each check judges one aspect of the fields and the inputs, and `verify`
 * gathers them into one outcome. The format, signature, daxl-id, canonical and asset checks always
 * run; after them comes one key check, made from the trust file's decision when a file is given,
 * else from the pinned keys, else none. A check's result may be true, false or not given; the
 * verdict needs a true result from every check listed in MUST_PASS and no false result from any
 * other. The outcome keeps the fields, inputs, checks, derived identifier, pinned match and trust
 * decision for `find_check` and later reporting.
 */
#include "daxl/core/verify.hpp"

#include <algorithm>
#include <array>

#include "daxl/core/base64.hpp"
#include "daxl/core/canonical.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/text.hpp"

namespace daxl {
namespace {

constexpr std::array<std::string_view, 3> ASSET_FIELDS = {"asset-type", "asset-id", "asset-sha256"};

// A record's value or a URL in a reason: outside text, in double quotes.
Message quoted(std::string_view text) { return "\"" + quote(text) + "\""; }

// The names that are missing or empty, joined by ", ".
template <std::size_t N>
std::string missing_fields(const FieldMap& fields, const std::array<std::string_view, N>& names) {
  std::vector<std::string> missing;
  for (const std::string_view name : names)
    if (!present(fields, name)) missing.emplace_back(name);
  return join(missing, ", ");
}

// The five checks and the key's (pinned or trusted).
constexpr std::size_t MOST_CHECKS = 6;

// A verdict needs these checks passed; the others only not failed.
constexpr std::array<std::string_view, 3> MUST_PASS = {"format", "signature", "daxl-id"};

// Both faults, a wrong version and missing fields, are reported together, joined by "; ".
NamedCheck format_check(const FieldMap& fields) {
  constexpr std::string_view NAME = "format";
  Message reason;
  if (const auto version = present(fields, "version"); version && *version != RECORD_VERSION)
    reason = "the version is " + quoted(*version) + ", not \"" + own(RECORD_VERSION) + "\"";
  if (const std::string missing = missing_fields(fields, REQUIRED); !missing.empty()) {
    if (!reason.empty()) reason += "; ";
    reason += "missing or empty: " + own(missing);
  }
  // The check passes only when no reason was written.
  return {NAME, reason.empty(), reason};
}

// Either the derived identifier or the reason there is none, so the daxl-id check can report why.
struct Derivation {
  std::optional<std::string> daxl_id;
  Message problem;
};

// The identifier derived from the record's asset fields, or why there is none.
Derivation derive_from_record(const FieldMap& fields) {
  // Missing asset fields leave no identifier, which the daxl-id check then reports as its failure.
  if (const std::string missing = missing_fields(fields, ASSET_FIELDS); !missing.empty())
    return {std::nullopt, "the asset fields are missing or empty: " + own(missing)};
  const std::string_view type = value_or_empty(fields, "asset-type");
  try {
    std::optional<std::string> id =
        derive_daxl_id(type, value_or_empty(fields, "asset-id"), value_or_empty(fields, "asset-sha256"));
    // No identifier for a type means the type is unknown.
    if (!id) return {std::nullopt, "the asset type " + quoted(type) + " is unknown"};
    return {std::move(id), {}};
  } catch (const ValueFailure&) {
    // A malformed field makes a check fail, never the whole verification.
    return {std::nullopt, "the asset fields hold an unpaired surrogate and cannot be encoded as UTF-8"};
  }
}

NamedCheck daxl_id_check(const FieldMap& fields, const Derivation& derived) {
  constexpr std::string_view NAME = "daxl-id";
  if (!derived.daxl_id) return {NAME, false, derived.problem};
  const std::string_view declared = value_or_empty(fields, "daxl-id");
  // The declared and derived identifiers must match exactly, letter case included.
  if (declared == *derived.daxl_id) return {NAME, true, {}};
  return {NAME, false, "declared " + quoted(declared) + ", derived " + quoted(*derived.daxl_id)};
}

NamedCheck canonical_check(const FieldMap& fields, const std::optional<std::string>& fetched_url) {
  constexpr std::string_view NAME = "canonical";
  // Not given, rather than false: canonical is not in MUST_PASS, so an unfetched record can still
  // be verified.
  if (!fetched_url || fetched_url->empty())
    return {NAME, std::nullopt, "not checked because the record was not fetched"};
  // The record's own location is normalised first, so its failure is the one reported.
  const std::string claimed = normalize_canonical(value_or_empty(fields, "canonical"));
  const std::string fetched = normalize_canonical(*fetched_url);
  // Both sides are compared in normalised form, so spellings that normalise alike match.
  if (claimed == fetched) return {NAME, true, {}};
  return {NAME, false, "the record's location is " + quoted(claimed) + ", the URL's is " + quoted(fetched)};
}

NamedCheck asset_check(const FieldMap& fields, const VerifyInputs& inputs) {
  constexpr std::string_view NAME = "asset";
  // A digest computed from the asset file is preferred over one given, and the reason says which
  // was used.
  const std::optional<std::string>& digest = inputs.asset_sha256 ? inputs.asset_sha256 : inputs.given_asset_sha256;
  if (!digest) return {NAME, std::nullopt, "not checked because no asset file was given"};
  const std::string_view declared = value_or_empty(fields, "asset-sha256");
  // Digests are compared without regard to letter case.
  if (to_lower(*digest) == to_lower(declared)) return {NAME, true, {}};
  return {NAME, false,
          "declared " + quoted(declared) + own(inputs.asset_sha256 ? ", computed " : ", given ") + quoted(*digest)};
}

// Which of the pinned keys the record's public-key decodes to, by index, or
// no value when none does.
std::optional<std::size_t> matching_pinned_key(const FieldMap& fields, const std::vector<std::string>& pinned_keys) {
  const auto record_key = present(fields, "public-key");
  const auto bytes = record_key ? decode_base64(*record_key) : std::nullopt;
  if (!bytes) return std::nullopt;
  // Keys are compared as decoded bytes, so any Base64 that decodes to a pinned key matches it.
  const auto found = std::find(pinned_keys.begin(), pinned_keys.end(), *bytes);
  if (found == pinned_keys.end()) return std::nullopt;
  return static_cast<std::size_t>(found - pinned_keys.begin());
}

NamedCheck key_check(const FieldMap& fields, const std::vector<std::string>& pinned_keys,
                     std::optional<std::size_t> matched) {
  constexpr std::string_view NAME = "key";
  std::vector<std::string> shown;
  for (const std::string& key : pinned_keys) shown.push_back(encode_base64(key));
  // One key or several: the wording agrees in number, and the keys are shown in Base64, quoted and
  // comma-separated.
  const Message pinned =
      own(shown.size() == 1 ? "the pinned key is " : "the pinned keys are ") + quoted(join(shown, "\", \""));
  const auto record_key = present(fields, "public-key");
  if (!record_key) return {NAME, false, "the record has no public key; " + pinned};
  if (matched) return {NAME, true, {}};
  // The record's key is quoted in the form `canonical_base64` gives it.
  return {NAME, false, "the record's key is " + quoted(canonical_base64(*record_key)) + "; " + pinned};
}

bool must_pass(const NamedCheck& check) {
  return std::find(MUST_PASS.begin(), MUST_PASS.end(), check.name) != MUST_PASS.end();
}

}  // namespace

Verification verify(FieldMap fields, VerifyInputs inputs) {
  Derivation derived = derive_from_record(fields);
  // Moved in one by one: a list initialiser would copy every reason.
  std::vector<NamedCheck> checks;
  // Five checks and at most one key check: room for all six, so no push below reallocates.
  checks.reserve(MOST_CHECKS);
  checks.push_back(format_check(fields));
  checks.push_back(check_signature(fields));
  checks.push_back(daxl_id_check(fields, derived));
  checks.push_back(canonical_check(fields, inputs.fetched_url));
  checks.push_back(asset_check(fields, inputs));
  std::optional<std::size_t> pinned_key_match;
  std::optional<TrustDecision> trust_decision;
  // A trust file takes precedence, and the pinned keys are then not consulted; with neither, no
  // key check is added.
  if (inputs.trust) {
    // The decision itself is kept in the outcome as well as the check made from it.
    trust_decision = decide_trust(fields, *inputs.trust, inputs.now);
    checks.push_back(trust_check(*trust_decision));
  } else if (!inputs.pinned_keys.empty()) {
    pinned_key_match = matching_pinned_key(fields, inputs.pinned_keys);
    checks.push_back(key_check(fields, inputs.pinned_keys, pinned_key_match));
  }
  const bool ok = std::all_of(checks.begin(), checks.end(), [](const NamedCheck& check) {
    // Example: a canonical check not given still lets the verdict pass, but a signature check not
    // given fails it.
    return must_pass(check) ? check.result == true : check.result != false;
  });
  return Verification{
      .ok = ok,
      .fields = std::move(fields),
      .inputs = std::move(inputs),
      .checks = std::move(checks),
      .derived_daxl_id = std::move(derived.daxl_id),
      .pinned_key_match = pinned_key_match,
      .trust_decision = std::move(trust_decision),
  };
}

// The pointer refers into the outcome's checks and stays valid only while those are unchanged;
// with two checks of one name, the first is returned.
const NamedCheck* find_check(const Verification& outcome, std::string_view name) {
  const auto found = std::find_if(outcome.checks.begin(), outcome.checks.end(),
                                  [&](const NamedCheck& check) { return check.name == name; });
  return found == outcome.checks.end() ? nullptr : &*found;
}

}  // namespace daxl
