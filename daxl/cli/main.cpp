#include "daxl/cli/main.hpp"

#include <openssl/crypto.h>

#include <string>
#include <vector>

#include "daxl/cli/grammar.hpp"
#include "daxl/cli/output.hpp"
#include "daxl/cli/parser.hpp"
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
    // Hashing and checking signatures do not depend on OpenSSL's configuration
    // file, and reading it is a fixed cost of every run; only verify-url, whose
    // TLS follows the system's policy, has it read.
    if (parsed.arguments->command != NETWORK_COMMAND) OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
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
