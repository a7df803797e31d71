#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daxl::testing {

struct TlsIdentity {
  std::string certificate;  // PEM file
  std::string key;          // PEM file
  // When not empty, the only cipher suites offered (an OpenSSL cipher
  // string), with TLS 1.2 at most.
  std::string tls12_ciphers;
  // When not empty, the one TLS version spoken, as Python's ssl.TLSVersion
  // names it ("TLSv1_2", "TLSv1_1").
  std::string only_version;
};

// daxl/testing/test_server.py run in a fresh folder of its own, from the
// constructor to the destructor, which stops it.
class ServerProcess {
 public:
  // Starts the script with the folder and `args`; `name` begins the folder's
  // name. Throws std::runtime_error when it does not tell its port.
  ServerProcess(const std::string& name, const std::vector<std::string>& args);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Writes `response` to the file `path` (beginning with "/") of the folder.
  void serve(const std::string& path, const std::string& response) const;

  // Writes `command` as a line to the server and returns the lines it
  // answers with, up to the empty line that ends them. Throws
  // std::runtime_error when it does not answer.
  std::string ask(const std::string& command) const;

  int port() const { return port_; }

 private:
  std::string root_;  // the server's folder, relative to the temporary root
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int port_ = 0;
};

// The script's arguments that make it speak TLS as `tls` says.
std::vector<std::string> tls_arguments(const TlsIdentity& tls);

// A server on an ephemeral port of 127.0.0.1 that answers each path with a
// canned raw response (daxl/testing/test_server.py tells the directives that
// a response may begin with, and that "{port}" becomes the server's port).
// Started by the constructor, stopped by the destructor.
class TestServer {
 public:
  explicit TestServer(const std::map<std::string, std::string>& responses,
                      const std::optional<TlsIdentity>& tls = std::nullopt);

  // Answers `path` with `response` from now on, for responses that must name
  // the port (a record's canonical location, a redirect to another scheme).
  void serve(const std::string& path, const std::string& response) const;

  int port() const { return process_.port(); }
  // "http://127.0.0.1:PORT" (https with TLS) followed by the path.
  std::string url(std::string_view path) const;

 private:
  bool tls_ = false;
  ServerProcess process_;
};

// A complete response: "HTTP/1.1 " and the status, Content-Length, the extra
// header lines (each ending in CR LF) and the body.
std::string http_response(std::string_view status, std::string_view body, std::string_view headers = "");

// A redirect response with the given status and Location.
std::string redirect_response(int status, std::string_view location);

// A port on 127.0.0.1 where nothing listens.
int closed_port();

}  // namespace daxl::testing
