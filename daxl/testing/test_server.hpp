#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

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

// A server on an ephemeral port of 127.0.0.1 that answers each path with a
// canned raw response (daxl/testing/test_server.py tells the directives that
// a response may begin with, and that "{port}" becomes the server's port).
// Started by the constructor, stopped by the destructor.
class TestServer {
 public:
  explicit TestServer(const std::map<std::string, std::string>& responses,
                      const std::optional<TlsIdentity>& tls = std::nullopt);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Answers `path` with `response` from now on, for responses that must name
  // the port (a record's canonical location, a redirect to another scheme).
  void serve(const std::string& path, const std::string& response) const;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (https with TLS) followed by the path.
  std::string url(std::string_view path) const;

 private:
  std::string root_;  // the server's directory, relative to the temporary root
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
  bool tls_ = false;
};

// A complete response: "HTTP/1.1 " and the status, Content-Length, the extra
// header lines (each ending in CR LF) and the body.
std::string http_response(std::string_view status, std::string_view body, std::string_view headers = "");

// A redirect response with the given status and Location.
std::string redirect_response(int status, std::string_view location);

// A port on 127.0.0.1 where nothing listens.
int closed_port();

}  // namespace daxl::testing
