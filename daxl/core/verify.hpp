#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daxl/core/record.hpp"
#include "daxl/core/signature.hpp"

namespace daxl {

struct NamedCheck {
  std::string_view name;
  Check result;
};

// The outcome of verify; made once and never changed.
struct Verification {
  const bool ok;
  const FieldMap fields;
  // "format", "signature", "daxl-id", "canonical", "asset", in this order,
  // and "key" after them when a publisher key was pinned.
  const std::vector<NamedCheck> checks;
  const std::optional<std::string> derived_daxl_id;
  const std::optional<std::string> asset_sha256;
};

// Runs the five checks on a record. `fetched_url` is the URL the record was
// fetched from, `asset_sha256` the hexadecimal digest of the asset's bytes
// (the caller hashes the file, so the core does no file I/O). `pinned_key`,
// the 32 raw bytes of the publisher key the user requires, adds a sixth check
// "key": the record's public-key must decode to exactly those bytes. Throws
// ValueFailure only when a canonical location cannot be normalised, and when
// the asset fields cannot be encoded as UTF-8.
Verification verify(const FieldMap& fields, const std::optional<std::string>& fetched_url = std::nullopt,
                    const std::optional<std::string>& asset_sha256 = std::nullopt,
                    const std::optional<std::string>& pinned_key = std::nullopt);

}  // namespace daxl
