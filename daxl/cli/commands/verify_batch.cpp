#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "daxl/cli/batch/run.hpp"
#include "daxl/cli/commands/commands.hpp"
#include "daxl/cli/inputs/option_values.hpp"
#include "daxl/cli/net/fetch.hpp"
#include "daxl/cli/net/http_client.hpp"
#include "daxl/cli/net/trusted_roots.hpp"
#include "daxl/core/failure.hpp"
#include "daxl/core/file.hpp"

namespace daxl::cli {
namespace {

// A list that is also standard output (`daxl verify-batch list >> list`), or
// standard error (where -q writes a line for each request that is not VALID),
// would read its own results back as requests and grow without end: it is
// refused, as cat refuses an input file that is its output file.
void refuse_list_that_is_output(int list_fd, const Message& list_name) {
  struct stat list {};
  if (::fstat(list_fd, &list) != 0) return;
  for (const auto& [fd, name] : {std::pair{STDOUT_FILENO, "standard output"}, {STDERR_FILENO, "standard error"}}) {
    struct stat out {};
    if (::fstat(fd, &out) == 0 && S_ISREG(out.st_mode) && list.st_dev == out.st_dev && list.st_ino == out.st_ino)
      throw ValueFailure(list_name + " is also " + own(name) +
                         ": the results would be read back as requests without end");
  }
}

}  // namespace

int command_verify_batch(const Arguments& args) {
  // What every request shares is checked before the list is read: a bad
  // --cacert or --key ends the run before any request.
  const auto trusted_roots = choose_trusted_roots(args.cacert);
  BatchRun run;
  run.requests.pinned_keys = pinned_keys_argument(args);
  run.requests.trust = trust_argument(args);
  run.make_client = [trusted_roots](ConnectionSharing sharing) {
    return curl_http_client(trusted_roots(), FETCH_TIMEOUT, sharing);
  };
  run.jobs = args.jobs.value_or(available_processors());
  run.form = {.as_json = args.json, .verbose = args.verbose, .quiet = args.quiet};
  run.progress = !args.no_progress;
  run.unordered = args.unordered;
  run.first_line = args.first_line.value_or(1);
  run.fetching = {.retries = static_cast<int>(args.retries.value_or(DEFAULT_RETRIES)),
                  .host_rate = args.host_rate ? std::optional<double>(*args.host_rate) : std::nullopt};
  std::optional<Descriptor> list;
  if (args.list == STDIN_PATH) {
    run.list_fd = STDIN_FILENO;
    run.list_name = own("standard input");
  } else {
    list.emplace(open_for_reading(args.list));
    run.list_fd = list->get();
    run.list_name = quoted_path(args.list);
  }
  refuse_list_that_is_output(run.list_fd, run.list_name);
  return run_batch(run);
}

}  // namespace daxl::cli
