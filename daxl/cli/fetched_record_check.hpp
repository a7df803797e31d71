#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "daxl/core/verify.hpp"

namespace daxl::cli {

// Verifies a record fetched from `url` (as typed, not where redirects led,
// which the record's canonical location must name): its body is read as line
// format whatever the address or the content type says. verify-url and
// verify-batch share it. Throws ValueFailure when the record's canonical
// location or the URL cannot be normalised.
Verification verify_fetched_record(const std::string& url, std::string_view body,
                                   std::optional<std::string> asset_sha256, std::optional<std::string> pinned_key);

}  // namespace daxl::cli
