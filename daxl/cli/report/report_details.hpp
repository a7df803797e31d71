#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daxl/core/verify.hpp"

// What a verbose report says was verified. The labels and JSON names are an
// interface that scripts and people rely on: add to them, never rename.
namespace daxl::cli {

struct Fact {
  std::string_view label;            // in the text report
  std::string_view json_name;        // in the JSON report's "details"
  std::optional<std::string> value;  // no value: the record has no such field
};

// Width of the labels' column in the text report.
inline constexpr std::size_t FACT_LABEL_WIDTH = 18;
// How the text report shows a field the record does not have.
inline constexpr std::string_view NO_VALUE = "(none)";

// The record's claims (publisher, asset, key, location), always; then, when
// they apply, the URL typed and the one finally fetched (`fetched_from`), both
// without user information, the asset file's digest and the pinned key.
std::vector<Fact> facts(const Verification& result, const std::optional<std::string>& fetched_from);

}  // namespace daxl::cli
