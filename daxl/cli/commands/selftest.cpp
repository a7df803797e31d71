/*
 * Runs the self-test on the sample record: the version must parse, the DAXL-ID must match a fresh
 * derivation, and verification must fail. It prints one line per check and returns the combined
 * verdict as the exit status.
 */
#include "daxl/cli/base/exit_status.hpp"
#include "daxl/cli/commands/commands.hpp"
#include "daxl/cli/commands/self_test_record.hpp"
#include "daxl/cli/terminal/output.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/record.hpp"
#include "daxl/core/verify.hpp"

namespace daxl::cli {

int command_self_test(const Arguments&) {
  const FieldMap fields = parse_record(self_test_record());
  const bool parser = value_or_empty(fields, "version") == RECORD_VERSION;
  // Comparing the text with an empty optional gives false, so a derivation that fails counts as
  // FAIL here.
  const bool identifier =
      value_or_empty(fields, "daxl-id") == derive_daxl_id(SELF_TEST_TYPE, SELF_TEST_ID, SELF_TEST_DIGEST);
  const bool rejection = !verify(fields).ok;
  const bool ok = parser && identifier && rejection;

  write_stdout({
      "DAXL self-test: " + own(ok ? "PASS" : "FAIL"),
      "  parser       " + own(parser ? "pass" : "FAIL"),
      "  DAXL-ID      " + own(identifier ? "pass" : "FAIL"),
      "  bad signature " + own(rejection ? "rejected" : "ACCEPTED"),
  });
  return verdict_status(ok);
}

}  // namespace daxl::cli
