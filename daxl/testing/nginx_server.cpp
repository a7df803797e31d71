/*
 * Runs an nginx child for one test. The constructor makes a numbered folder under the temporary
 * root, picks a free loopback port, fills the shared config template with the folder, port and TLS
 * files, starts nginx, and polls the port until it accepts. serve() writes files under the
 * folder's www directory. connections() and protocols() read access.log as pairs of connection and
 * protocol words. The destructor sends SIGTERM and reaps the child.
 */
#include "daxl/testing/nginx_server.hpp"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "daxl/testing/run.hpp"

namespace daxl::testing {
namespace {

constexpr char NGINX[] = "/usr/sbin/nginx";
constexpr int START_TRIES = 200;  // 50 ms apart: ten seconds
constexpr std::chrono::milliseconds START_PAUSE{50};

// A port on 127.0.0.1 that nothing listened on a moment ago.
int free_port() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The zeroed port in address asks the kernel for any unused port, and getsockname reads the
  // chosen port back into address.
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("no free port");
  ::close(probe);
  return ntohs(address.sin_port);
}

// The shared template (daxl/testing/nginx.conf) with each placeholder
// replaced by its value.
std::string nginx_config(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string config = read_text(source_path("daxl/testing/nginx.conf"));
  // The search resumes after each inserted value, so a value that contains its own placeholder is
  // not replaced again. Placeholders are handled in list order, so a later placeholder inside an
  // earlier value would be replaced.
  for (const auto& [placeholder, value] : values) {
    for (std::size_t at = config.find(placeholder); at != std::string::npos;
         at = config.find(placeholder, at + value.size()))
      config.replace(at, placeholder.size(), value);
  }
  return config;
}

// A plain TCP connect to the port, closed at once; it succeeds once nginx is listening.
bool accepts(int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return connected;
}

}  // namespace

bool NginxServer::available() { return std::filesystem::exists(NGINX); }

NginxServer::NginxServer(const TlsIdentity& tls) {
  // The counter is shared by every server in the process, so each server gets its own folder even
  // when several exist at once.
  static std::atomic<int> servers = 0;
  name_ = "nginx-" + std::to_string(++servers);
  const std::string& name = name_;
  folder_ = std::filesystem::path(temp_file(name + "/temp/.keep", "")).parent_path().parent_path().string();
  temp_file(name + "/www/.keep", "");
  port_ = free_port();
  // When the tests run as root, @USER@ becomes "user root;"; otherwise it is empty.
  const std::string config = temp_file(name + "/nginx.conf", nginx_config({
                                                                 {"@USER@", ::geteuid() == 0 ? "user root;" : ""},
                                                                 {"@FOLDER@", folder_},
                                                                 {"@PORT@", std::to_string(port_)},
                                                                 {"@CERTIFICATE@", tls.certificate},
                                                                 {"@KEY@", tls.key},
                                                                 {"@EXTRA@", ""},
                                                             }));
  // Passing -1 three times keeps the tests' own stdio. The -p and -e options keep nginx's prefix
  // and error log inside the folder.
  pid_ = start_program(NGINX, {"-p", folder_, "-c", config, "-e", folder_ + "/error.log"}, {-1, -1, -1});
  for (int tries = 0; !accepts(port_); ++tries) {
    if (tries == START_TRIES) throw std::runtime_error("nginx did not start: see " + folder_ + "/error.log");
    std::this_thread::sleep_for(START_PAUSE);
  }
}

NginxServer::~NginxServer() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

void NginxServer::serve(const std::string& path, const std::string& body) const {
  temp_file(name_ + "/www" + path, body);
}

std::string NginxServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::size_t NginxServer::connections() const {
  std::istringstream log(read_text(folder_ + "/access.log"));
  std::set<std::string> seen;
  // Each log line is read as two whitespace-separated words, and each distinct connection word is
  // counted once.
  for (std::string connection, protocol; log >> connection >> protocol;) seen.insert(connection);
  return seen.size();
}

std::string NginxServer::protocols() const {
  std::istringstream log(read_text(folder_ + "/access.log"));
  std::set<std::string> seen;
  for (std::string connection, protocol; log >> connection >> protocol;) seen.insert(protocol);
  std::string joined;
  // std::set keeps the protocols sorted, so the result is sorted and space-separated, for example
  // "HTTP/1.1 HTTP/2.0".
  for (const std::string& protocol : seen) joined += (joined.empty() ? "" : " ") + protocol;
  return joined;
}

}  // namespace daxl::testing
