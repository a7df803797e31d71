/*
 * Runs daxl/testing/test_server.py as a child process driven over two pipes. The constructor
 * starts it with a fresh folder and reads its port from the first output line. serve drops
 * response files into that folder, ask exchanges command lines, and the destructor closes the
 * pipes and reaps the child. TestServer adds TLS arguments and URL building on top, and helpers
 * build raw HTTP responses and find a port with no listener.
 */
#include "daxl/testing/test_server.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "daxl/testing/run.hpp"

namespace daxl::testing {
namespace {

// For its port when it starts, and for each line it answers with.
constexpr int SERVER_ANSWER_TIMEOUT_MS = 10000;

// A line the server writes, its end included; read a byte at a time, so
// that nothing after it is taken from the pipe.
std::string read_line(int fd) {
  std::string line;
  // The timeout covers the wait for each byte, not the whole line. A slow trickle of bytes can
  // therefore take longer than ten seconds without failing.
  while (line.empty() || line.back() != '\n') {
    pollfd ready = {fd, POLLIN, 0};
    // poll gives 0 on timeout and -1 on error, and both throw. At end of file poll reports ready,
    // and the read below returns 0 instead.
    if (::poll(&ready, 1, SERVER_ANSWER_TIMEOUT_MS) != 1) throw std::runtime_error("test server did not answer");
    char c;
    if (::read(fd, &c, 1) != 1) throw std::runtime_error("test server ended before answering");
    line += c;
  }
  return line;
}

}  // namespace

ServerProcess::ServerProcess(const std::string& name, const std::vector<std::string>& args) {
  // The per-process counter keeps folder names distinct, such as "server-1" and "server-2", even
  // when servers are created from several threads.
  static std::atomic<int> servers = 0;
  root_ = name + "-" + std::to_string(++servers);
  // The folder's path is taken as the parent of the empty .root file written there.
  const std::string directory = std::filesystem::path(temp_file(root_ + "/.root", "")).parent_path();
  int in_pipe[2], out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) || ::pipe2(out_pipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  std::vector<std::string> script_args = {source_path("daxl/testing/test_server.py"), directory};
  script_args.insert(script_args.end(), args.begin(), args.end());
  pid_ = start_program("python3", script_args, {in_pipe[0], out_pipe[1], -1});
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  // The parent keeps only the write end of the child's input and the read end of its output. The
  // child's ends were closed just above, so end of file shows once the child exits.
  stdin_fd_ = in_pipe[1];
  stdout_fd_ = out_pipe[0];
  // stoi ignores the trailing newline, so "41234\n" gives 41234.
  port_ = std::stoi(read_line(stdout_fd_));
}

ServerProcess::~ServerProcess() {
  ::close(stdin_fd_);  // the server exits when its standard input closes
  ::close(stdout_fd_);
  // Blocks until the child exits, which relies on the script stopping once its standard input
  // closes.
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

void ServerProcess::serve(const std::string& path, const std::string& response) const {
  // root_ is relative and path begins with "/", so "server-1" and "/a" give "server-1/a".
  temp_file(root_ + path, response);
}

std::string ServerProcess::ask(const std::string& command) const {
  const std::string line = command + "\n";
  if (::write(stdin_fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("test server did not take the command " + command);
  std::string answer;
  // Lines are joined with their newlines and the closing empty line is dropped, so "a\nb\n\n"
  // returns "a\nb\n".
  for (std::string next = read_line(stdout_fd_); next != "\n"; next = read_line(stdout_fd_)) answer += next;
  return answer;
}

std::vector<std::string> tls_arguments(const TlsIdentity& tls) {
  std::vector<std::string> args = {tls.certificate, tls.key};
  // An option is added only when its value is non-empty, so only_version "TLSv1_2" alone gives
  // {certificate, key, "--only", "TLSv1_2"}.
  const std::pair<std::string, std::string> options[] = {{"--ciphers", tls.tls12_ciphers},
                                                         {"--only", tls.only_version}};
  for (const auto& [option, value] : options) {
    if (value.empty()) continue;
    args.push_back(option);
    args.push_back(value);
  }
  return args;
}

TestServer::TestServer(const std::map<std::string, std::string>& responses, const std::optional<TlsIdentity>& tls)
    : tls_(tls.has_value()), process_("server", tls ? tls_arguments(*tls) : std::vector<std::string>{}) {
  for (const auto& [path, response] : responses) serve(path, response);
}

void TestServer::serve(const std::string& path, const std::string& response) const { process_.serve(path, response); }

std::string TestServer::url(std::string_view path) const {
  return (tls_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port()) + std::string(path);
}

std::string http_response(std::string_view status, std::string_view body, std::string_view headers) {
  // headers is inserted raw, so each line must already end in CR LF. Status "200 OK" with body
  // "hi" gives "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi".
  return "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(headers) + "\r\n" + std::string(body);
}

std::string redirect_response(int status, std::string_view location) {
  // The reason phrase is "Moved" whatever the status.
  return http_response(std::to_string(status) + " Moved", "", "Location: " + std::string(location) + "\r\n");
}

int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed sin_port is 0, so bind lets the kernel pick a free loopback port, which getsockname
  // then reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length)) {
    throw std::runtime_error("cannot find a free port");
  }
  ::close(fd);  // bound but never listening, and now released
  return ntohs(address.sin_port);
}

}  // namespace daxl::testing
