#include "daxl/cli/batch/descriptor_budget.hpp"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <string_view>
#include <system_error>

namespace daxl::cli {

std::size_t descriptors_left() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::size_t>::max();
  // The limit bounds the numbers of descriptors, so those open with a
  // number beyond it take none of the room below it.
  std::size_t open = 3;  // the standard ones, where Linux does not list those open
  if (DIR* const listing = ::opendir("/proc/self/fd")) {
    open = 0;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      rlim_t number = 0;
      const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
      open += error == std::errc{} && end == name.data() + name.size() && number < limit.rlim_cur &&
              number != static_cast<rlim_t>(::dirfd(listing));
    }
    ::closedir(listing);
  } else if (errno == EMFILE) {
    return 0;
  }
  return limit.rlim_cur > open ? limit.rlim_cur - open : 0;
}

Concurrency fit_to_descriptors(Concurrency wanted, std::size_t left) {
  const std::size_t budget = left > DESCRIPTORS_HELD ? left - DESCRIPTORS_HELD : 0;
  const std::size_t connections_need = static_cast<std::size_t>(wanted.connections) * DESCRIPTORS_PER_CONNECTION;
  const std::size_t for_jobs = std::max(budget / 2, budget - std::min(budget, connections_need));
  const auto jobs = static_cast<unsigned>(std::clamp<std::size_t>(for_jobs / DESCRIPTORS_PER_JOB, 1, wanted.jobs));
  const std::size_t for_connections = budget - std::min<std::size_t>(budget, jobs * DESCRIPTORS_PER_JOB);
  const auto connections = static_cast<long>(std::clamp<std::size_t>(for_connections / DESCRIPTORS_PER_CONNECTION, 1,
                                                                     static_cast<std::size_t>(wanted.connections)));
  return {jobs, connections};
}

}  // namespace daxl::cli
