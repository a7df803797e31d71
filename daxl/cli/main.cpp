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
    // Only verify-url, whose TLS follows the system's policy, needs the
    // cryptography library's configuration file.
    if (parsed.arguments->command != NETWORK_COMMAND) start_crypto_without_configuration();
    return parsed.arguments->handler(*parsed.arguments);
  } catch (const Failure& failure) {
    write_stderr({std::string("daxl: ") + failure.what()});
    return 2;
  } catch (const std::bad_alloc&) {
    write_stderr({"daxl: out of memory"});
    return 2;
  }
}

}  // namespace daxl::cli
