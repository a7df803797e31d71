/*
 * Decodes a fetched record, then fills the remaining verify inputs, stamping the typed URL and the
 * present time before verifying.
 */
#include "daxl/cli/net/fetched_record_check.hpp"

#include <utility>

namespace daxl::cli {

Verification check_fetched_record(const FetchedRecord& fetched, const std::string& typed_url,
                                  const std::function<VerifyInputs()>& other_inputs) {
  FieldMap fields = decode_fetched_record(fetched);
  VerifyInputs inputs = other_inputs();
  // Assigned after other_inputs returns, so this overwrites any fetched_url it set.
  inputs.fetched_url = typed_url;
  inputs.now = TrustClock::now();
  return verify(std::move(fields), std::move(inputs));
}

}  // namespace daxl::cli
