#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "daxl/testing/test_server.hpp"

namespace daxl::testing {

// Debian's nginx (nginx-light, which scripts/setup installs) serving files
// over HTTPS with HTTP/2 on a free port of 127.0.0.1, for tests of requests
// that share connections. Started by the constructor, stopped by the
// destructor; it logs each request with its connection's number and protocol.
class NginxServer {
 public:
  // Whether nginx is installed where Debian puts it.
  static bool available();

  // Serves the files of serve() with `tls`'s certificate. Throws
  // std::runtime_error when nginx does not start listening.
  explicit NginxServer(const TlsIdentity& tls);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Serves `body` at `path` from now on.
  void serve(const std::string& path, const std::string& body) const;

  // "https://127.0.0.1:PORT" followed by the path.
  std::string url(std::string_view path) const;

  // The connections that have carried a request so far, and the protocols
  // of the requests ("HTTP/2.0"), each protocol once.
  std::size_t connections() const;
  std::string protocols() const;

 private:
  std::string name_;  // the server's folder, relative to the temporary root
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace daxl::testing
