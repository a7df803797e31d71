/*
 * Starts and runs child programs for the tests. start_program spawns with posix_spawnp.
 * run_program connects three close-on-exec pipes to the child, then polls to feed stdin and drain
 * stdout and stderr until both close, and finally reaps the child. run_daxl and run_shell build on
 * run_program. temp_file puts files under one temporary directory, made on first use and removed
 * at exit.
 */
#include "daxl/testing/run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace daxl::testing {
namespace {

std::string temp_root() {
  // The root is made once per process; if mkdtemp throws, the static is left uninitialised and the
  // next call tries again. The atexit lambda cannot capture, so it reads the path from a static.
  static const std::string root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "daxl-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    static std::string remove_at_exit;
    remove_at_exit = pattern;
    std::atexit([] { std::filesystem::remove_all(remove_at_exit); });
    return pattern;
  }();
  return root;
}

}  // namespace

pid_t start_program(const std::string& program, const std::vector<std::string>& args, std::array<int, 3> stdio) {
  // A program that exits without reading all its input must not end the
  // tests by SIGPIPE; the program itself starts with the default action.
  static const bool ignored = (::signal(SIGPIPE, SIG_IGN), true);
  static_cast<void>(ignored);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int target = 0; target < 3; ++target)
    if (stdio[target] >= 0) posix_spawn_file_actions_adddup2(&actions, stdio[target], target);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  // The empty set leaves nothing blocked in the child; the same variable then gains SIGPIPE and
  // SIGINT as the list reset to default actions.
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGPIPE);
  sigaddset(&signals, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into argv_strings, which must live until the spawn call.
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (started != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) || ::pipe2(out_pipe, O_CLOEXEC) || ::pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  const pid_t pid = start_program(program, args, {in_pipe[0], out_pipe[1], err_pipe[1]});
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  RunResult result;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  // Empty input closes stdin at once, so the child sees end of file without any write.
  if (input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    // A negative fd makes poll ignore its entry, so closed pipes and finished stdin drop out.
    pollfd fds[3] = {
        {out_open ? out_pipe[0] : -1, POLLIN, 0}, {err_open ? err_pipe[0] : -1, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    ::poll(fds, 3, -1);
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (!fds[i].revents) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      // Zero means the child closed that pipe; a read error also stops reading it.
      if (got <= 0) {
        (i == 0 ? out_open : err_open) = false;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      }
    }
    if (in_fd >= 0 && fds[2].revents) {
      const ssize_t put = ::write(in_fd, input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      // A failed write, such as EPIPE after the child closes stdin, stops feeding input while the
      // loop keeps draining output.
      if (put <= 0 || written == input.size()) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) ::close(in_fd);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Example: a child killed by SIGKILL (9) gives status 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult run_daxl(const std::vector<std::string>& args, const std::string& input) {
  return run_program(DAXL_BINARY, args, input);
}

RunResult run_shell(const std::string& script) {
  // DAXL_BINARY is pasted into the single quotes by string-literal concatenation.
  return run_program("/bin/bash", {"-c", "DAXL='" DAXL_BINARY "'; " + script}, "");
}

std::string temp_file(const std::string& name, const std::string& contents) {
  const std::filesystem::path path = std::filesystem::path(temp_root()) / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
  return path.string();
}

std::string source_path(const std::string& relative) { return std::string(DAXL_SOURCE_DIR) + "/" + relative; }

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

}  // namespace daxl::testing
