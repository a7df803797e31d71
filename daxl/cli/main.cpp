#include "daxl/cli/main.hpp"

#include <string>
#include <vector>

#include "daxl/cli/base/exit_status.hpp"
#include "daxl/cli/grammar.hpp"
#include "daxl/cli/parser.hpp"
#include "daxl/cli/terminal/output.hpp"
#include "daxl/cli/terminal/standard_descriptors.hpp"
#include "daxl/core/crypto.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/icu.hpp"

namespace daxl::cli {

int main(int argc, char** argv) {
  hold_standard_descriptors();
  try {
    // ICU takes its data package before anything can call it, and libsodium
    // starts before any thread can check a signature.
    start_icu();
    start_signature_library();
    const ParseOutcome parsed = parse_arguments(command_grammar(), std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.arguments) {
      write_stdout(parsed.out);
      write_stderr(parsed.err);
      return parsed.status;
    }
    // A command that fetches leaves the cryptography library to start as
    // libcurl's TLS expects: with the system's policy and the error strings of
    // its messages.
    if (!parsed.arguments->fetches) start_crypto_for_local_checks();
    return parsed.arguments->handler(*parsed.arguments);
  } catch (const Failure& failure) {
    write_stderr({"daxl: " + failure.description()});
    return STATUS_FAILURE;
  } catch (const std::bad_alloc&) {
    write_stderr({"daxl: out of memory"});
    return STATUS_FAILURE;
  }
}

}  // namespace daxl::cli
