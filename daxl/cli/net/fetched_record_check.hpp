#pragma once

#include <functional>
#include <string>

#include "daxl/cli/net/fetched_record.hpp"
#include "daxl/core/verify.hpp"

namespace daxl::cli {

// Verifies a fetched record, as verify-url and a batch's URL requests do: the
// record is decoded (decode_fetched_record) before `other_inputs` is called
// for the rest of what the check needs (the asset hashed, the keys), so that
// the earliest failure is the one reported; then the record must name
// `typed_url`, the URL as given rather than where redirects led, and a trust
// file is checked at the present time. Throws as decode_fetched_record,
// `other_inputs` and verify do.
Verification check_fetched_record(const FetchedRecord& fetched, const std::string& typed_url,
                                  const std::function<VerifyInputs()>& other_inputs);

}  // namespace daxl::cli
