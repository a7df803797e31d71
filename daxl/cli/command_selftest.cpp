#include <string>

#include "daxl/cli/commands.hpp"
#include "daxl/cli/output.hpp"
#include "daxl/core/digest.hpp"
#include "daxl/core/record.hpp"
#include "daxl/core/verify.hpp"

namespace daxl::cli {
namespace {

constexpr std::string_view SAMPLE_TYPE = "document";
constexpr std::string_view SAMPLE_ID = "test";
const std::string SAMPLE_DIGEST(64, '0');

// A record with every required field and a correct identifier, but no public
// key and a signature that is not Base64 of 64 bytes.
std::string sample_record() {
  return "Version: DAXL-1\n"
         "Canonical: https://records.daxl.test/.well-known/daxl.txt\n"
         "Publisher: self-test\n"
         "Asset-Type: document\n"
         "Asset-ID: test\n"
         "Asset-SHA256: " + SAMPLE_DIGEST + "\n"
         "DAXL-ID: " + derive_daxl_id(SAMPLE_TYPE, SAMPLE_ID, SAMPLE_DIGEST).value_or("") + "\n"
         "Evidence: offline\n"
         "Signature: invalid\n";
}

}  // namespace

int command_self_test(const Arguments&) {
  const FieldMap fields = parse_record(sample_record());
  const bool parser = value_or_empty(fields, "version") == "DAXL-1";
  const bool identifier = value_or_empty(fields, "daxl-id") == derive_daxl_id(SAMPLE_TYPE, SAMPLE_ID, SAMPLE_DIGEST);
  const bool rejection = !verify(fields).ok;
  const bool ok = parser && identifier && rejection;

  write_stdout({
      std::string("DAXL self-test: ") + (ok ? "PASS" : "FAIL"),
      std::string("  parser       ") + (parser ? "pass" : "FAIL"),
      std::string("  DAXL-ID      ") + (identifier ? "pass" : "FAIL"),
      std::string("  bad signature ") + (rejection ? "rejected" : "ACCEPTED"),
  });
  return ok ? 0 : 1;
}

}  // namespace daxl::cli
