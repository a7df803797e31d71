/*
 * Builds the self-test's sample record as line-format text from the self-test constants, with a
 * DAXL-ID derived from them.
 */
#include "daxl/cli/commands/self_test_record.hpp"

#include "daxl/core/digest.hpp"
#include "daxl/core/record.hpp"

namespace daxl::cli {

std::string self_test_record() {
  // If derivation yields nothing, value_or("") leaves the DAXL-ID line empty, which the self-test
  // then reports as a DAXL-ID failure.
  return "Version: " + std::string(RECORD_VERSION) + "\n" +
         "Canonical: https://records.daxl.test/.well-known/daxl.txt\n"
         "Publisher: self-test\n"
         "Asset-Type: " +
         std::string(SELF_TEST_TYPE) + "\n" + "Asset-ID: " + std::string(SELF_TEST_ID) + "\n" +
         "Asset-SHA256: " + std::string(SELF_TEST_DIGEST) + "\n" +
         "DAXL-ID: " + derive_daxl_id(SELF_TEST_TYPE, SELF_TEST_ID, SELF_TEST_DIGEST).value_or("") + "\n" +
         "Evidence: offline\n"
         "Signature: invalid\n";
}

}  // namespace daxl::cli
