#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daxl/core/record.hpp"
#include "daxl/core/signature.hpp"
#include "daxl/core/trust.hpp"

namespace daxl {

// What verify may be given besides the record; each is absent unless the
// caller supplies it.
struct VerifyInputs {
  // The URL the record was fetched from, as typed: the record's canonical
  // location must name it. Absent or empty leaves "canonical" not checked.
  std::optional<std::string> fetched_url = std::nullopt;
  // The hexadecimal SHA-256 of the asset's bytes (the caller hashes the file,
  // so the core does no file I/O). Absent leaves "asset" not checked.
  std::optional<std::string> asset_sha256 = std::nullopt;
  // The asset's hexadecimal SHA-256 as the user knows it from elsewhere, in
  // place of a file to hash (never together with asset_sha256).
  std::optional<std::string> given_asset_sha256 = std::nullopt;
  // The raw 32-byte publisher keys the user requires. When there are any, the
  // check "key" is added: the record's public-key must decode to one of them.
  std::vector<std::string> pinned_keys = {};
  // A trust file and the time to check it at. Present (instead of pinned
  // keys), it adds the check "key": the file must trust the record's key for
  // the record's publisher.
  std::shared_ptr<const TrustFile> trust = nullptr;
  TrustClock::time_point now = {};
};

// The outcome of verify; made once and never changed.
struct Verification {
  const bool ok;
  const FieldMap fields;
  const VerifyInputs inputs;
  // "format", "signature", "daxl-id", "canonical", "asset", in this order,
  // and "key" after them when a publisher key was pinned or a trust file given.
  const std::vector<NamedCheck> checks;
  const std::optional<std::string> derived_daxl_id;
  // How "key" was decided: which pinned key the record's key matched, by
  // index; what the trust file decided. Each absent without its input.
  const std::optional<std::size_t> pinned_key_match;
  const std::optional<TrustDecision> trust_decision;
};

// Runs the checks on a record, which the outcome keeps with the inputs (move
// them in). Missing or malformed fields make checks false, never a failure:
// throws ValueFailure only when the record's canonical location or the fetch
// URL cannot be normalised.
Verification verify(FieldMap fields, VerifyInputs inputs = {});

// The outcome's check of that name, or nullptr when it has none ("key" when
// no key was pinned and no trust file given, or a name that is not a check).
const NamedCheck* find_check(const Verification& outcome, std::string_view name);

}  // namespace daxl
