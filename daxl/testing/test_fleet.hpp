#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "daxl/testing/test_server.hpp"

namespace daxl::testing {

// The addresses 127.0.1.1 to 127.0.1.COUNT, hosts of a fleet: each its own
// host to a client, with no resolver involved.
std::vector<std::string> fleet_addresses(int count);

// The subject alternative names of a certificate for those addresses:
// "IP:127.0.1.1,IP:127.0.1.2".
std::string ip_names(const std::vector<std::string>& addresses);

// What a host of a fleet saw (daxl/testing/test_server.py tells how each is
// counted).
struct HostFigures {
  int connections = 0;
  int requests = 0;
  int most_at_once = 0;        // connections open at once
  int most_before_answer = 0;  // the same, before the host first answered
  int early = 0;               // requests before a Retry-After it asked for had passed
};

// Hosts on loopback addresses, all on one port of one server process, over
// TLS: each answers from the responses given to serve(), or, when silent,
// accepts connections and never sends a byte. Any other address refuses
// connections to the port. Started by the constructor, stopped by the
// destructor; throws std::runtime_error when it does not start.
class TestFleet {
 public:
  // `tls`'s certificate must name every address, silent ones included.
  TestFleet(const std::vector<std::string>& hosts, const std::vector<std::string>& silent_hosts,
            const TlsIdentity& tls);

  // Answers `path` on `host` with the raw `response` from now on, as
  // TestServer does.
  void serve(const std::string& host, const std::string& path, const std::string& response) const;

  // "https://HOST:PORT" followed by the path.
  std::string url(const std::string& host, std::string_view path) const;

  // What each host that had a connection saw so far, by address.
  std::map<std::string, HostFigures> figures() const;

 private:
  ServerProcess process_;
};

}  // namespace daxl::testing
