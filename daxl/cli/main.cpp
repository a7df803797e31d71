#include "daxl/cli/main.hpp"

#include <string>
#include <vector>

#include "daxl/cli/grammar.hpp"
#include "daxl/cli/output.hpp"
#include "daxl/cli/parser.hpp"
#include "daxl/core/crypto.hpp"
#include "daxl/core/failure.hpp"

namespace daxl::cli {
namespace {

constexpr std::string_view NETWORK_COMMAND = "verify-url";

}  // namespace

int main(int argc, char** argv) {
  try {
    const ParseOutcome parsed = parse_arguments(build_parser(), std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.arguments) {
      write_stdout(parsed.out);
      write_stderr(parsed.err);
      return parsed.status;
    }
    // verify-url leaves the cryptography library to start as libcurl's TLS
    // expects: with the system's policy and the error strings of its messages.
    if (parsed.arguments->command != NETWORK_COMMAND) start_crypto_for_local_checks();
    return parsed.arguments->handler(*parsed.arguments);
  } catch (const Failure& failure) {
    write_stderr({"daxl: " + failure.description()});
    return 2;
  } catch (const std::bad_alloc&) {
    write_stderr({"daxl: out of memory"});
    return 2;
  }
}

}  // namespace daxl::cli
